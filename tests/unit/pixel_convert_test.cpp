/*
 * Tests the icon pixel helpers: rgba_to_argb32_be moves alpha to the front of each pixel, and
 * scale_rgba resizes with averaging.
 */
#include <gtest/gtest.h>

#include <deskshell/pixel_convert.hpp>

using namespace deskshell;

TEST(PixelConvert, ArgbIsNetworkOrder) {
  const std::uint8_t px[] = {1, 2, 3, 4, 10, 20, 30, 40};
  RgbaImage img{px, 2, 1};
  EXPECT_EQ(rgba_to_argb32_be(img), (std::vector<std::uint8_t>{4, 1, 2, 3, 40, 10, 20, 30}));
  // Three by one needs 12 bytes but only 8 are given, so the conversion returns empty.
  RgbaImage broken{px, 3, 1};
  EXPECT_TRUE(rgba_to_argb32_be(broken).empty());
}

TEST(PixelConvert, ScalingAveragesAndKeepsTransparentEdgesClean) {
  // 2x2: opaque red, transparent black, opaque red, transparent black.
  const std::uint8_t px[] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0};
  RgbaImage img{px, 2, 2};
  // Colour is weighted by alpha, so red stays 255, while alpha averages to 127.5 and rounds to
  // 128.
  auto one = scale_rgba(img, 1, 1);
  ASSERT_EQ(one.size(), 4u);
  EXPECT_EQ(one[0], 255) << "transparent pixels do not darken the colour";
  EXPECT_EQ(one[1], 0);
  EXPECT_EQ(one[3], 128);
  auto up = scale_rgba(img, 4, 4);
  ASSERT_EQ(up.size(), 64u);
  EXPECT_EQ(up[3], 255);
  EXPECT_EQ(up[15], 0);
  EXPECT_TRUE(scale_rgba(img, 0, 4).empty());
}
