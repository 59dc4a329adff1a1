/*
 * Checks the two built-in 32x32 RGBA images, zorva::icons::windowIcon and trayImage: their size,
 * full opacity, colours and shape. colourAt reads the RGB of one pixel from the row-major RGBA
 * bytes, ignoring alpha, and colourCounts tallies every colour in an image. The tests compare
 * those tallies and pixel positions against four named colours.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zorva_icons.hpp"

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Exact RGB values the images are expected to use.
constexpr Rgb kGround{0x12, 0x0A, 0x24};
constexpr Rgb kDisc{0x2D, 0x1B, 0x4E};
constexpr Rgb kGlow{0x8F, 0x5F, 0xFD};
constexpr Rgb kTrayRing{0x8B, 0x5C, 0xF6};

Rgb colourAt(const deskshell::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  // Four bytes per pixel, row by row: pixel (1,2) in a 32-wide image starts at (2*32+1)*4 = 260.
  const std::size_t at = (std::size_t{y} * image.pixelWidth + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

std::map<Rgb, int> colourCounts(const deskshell::RgbaImage& image) {
  std::map<Rgb, int> counts;
  for (std::uint32_t y = 0; y < image.pixelHeight; ++y)
    for (std::uint32_t x = 0; x < image.pixelWidth; ++x) ++counts[colourAt(image, x, y)];
  return counts;
}

struct NamedImage {
  const char* name;
  const deskshell::RgbaImage* image;
};

const std::array<NamedImage, 2> kImages{{
    {"windowIcon", &zorva::icons::windowIcon},
    {"trayImage", &zorva::icons::trayImage},
}};

TEST(Icons, BothAreOpaque32x32WithMatchingByteCount) {
  for (const auto& [name, image] : kImages) {
    SCOPED_TRACE(name);
    EXPECT_EQ(image->pixelWidth, 32u);
    EXPECT_EQ(image->pixelHeight, 32u);
    // 32*32 pixels at 4 bytes each gives 4096 bytes.
    EXPECT_EQ(image->pixels.size(), 4096u);
    EXPECT_TRUE(image->consistent());
    int translucent = 0;
    // Alpha is the fourth byte of each pixel, so the loop starts at index 3 and steps by 4.
    for (std::size_t i = 3; i < image->pixels.size(); i += 4)
      translucent += image->pixels[i] != 255;
    EXPECT_EQ(translucent, 0);
  }
}

TEST(Icons, TrayPictureHasExactlyItsThreeColours) {
  const auto counts = colourCounts(zorva::icons::trayImage);
  // 412 + 411 + 201 = 1024 = 32*32, so these three colours cover every pixel and no other colour
  // appears.
  const std::map<Rgb, int> expected{{kTrayRing, 412}, {kGround, 411}, {kDisc, 201}};
  EXPECT_EQ(counts, expected);
}

// A hard-edged ring: walking out from the middle along each axis meets disc,
// then ring, then ground, each exactly once and in that order.
TEST(Icons, TrayRingSurroundsTheDiscWithoutGaps) {
  const auto& tray = zorva::icons::trayImage;
  const std::array<std::array<int, 2>, 4> directions{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
  for (const auto& [dx, dy] : directions) {
    SCOPED_TRACE(std::to_string(dx) + "," + std::to_string(dy));
    std::vector<Rgb> runs;
    // Walks from pixel (16,16) to the edge in one direction, for example x = 16..31 when dx is 1.
    // Equal neighbouring colours merge into one run, so exactly three runs means no colour
    // reappears or breaks the ring.
    for (int x = 16, y = 16; x >= 0 && x < 32 && y >= 0 && y < 32; x += dx, y += dy) {
      const Rgb colour = colourAt(tray, std::uint32_t(x), std::uint32_t(y));
      if (runs.empty() || runs.back() != colour) runs.push_back(colour);
    }
    EXPECT_EQ(runs, (std::vector<Rgb>{kDisc, kTrayRing, kGround}));
  }
}

TEST(Icons, WindowIconHas124ColoursOnItsGround) {
  const auto& icon = zorva::icons::windowIcon;
  EXPECT_EQ(colourCounts(icon).size(), 124u);
  // The four corners show the ground and the four middle pixels show the disc.
  for (std::uint32_t x : {0u, 31u})
    for (std::uint32_t y : {0u, 31u}) EXPECT_EQ(colourAt(icon, x, y), kGround) << x << "," << y;
  for (std::uint32_t x : {15u, 16u})
    for (std::uint32_t y : {15u, 16u}) EXPECT_EQ(colourAt(icon, x, y), kDisc) << x << "," << y;
}

// The ring's brightest colour is the glow violet, and it sits about 10 px from
// the centre of the canvas on every side.
TEST(Icons, WindowIconIsBrightestAboutTenPixelsOut) {
  const auto& icon = zorva::icons::windowIcon;
  // Brightness is the sum of the three channels, and the search starts from the dark ground
  // colour.
  auto brightness = [](const Rgb& c) { return int{c[0]} + c[1] + c[2]; };
  Rgb brightest = kGround;
  for (const auto& [colour, count] : colourCounts(icon))
    if (brightness(colour) > brightness(brightest)) brightest = colour;
  EXPECT_EQ(brightest, kGlow);

  std::set<int> quadrants;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      if (colourAt(icon, x, y) != kGlow) continue;
      // The distance is measured from the pixel's centre, so pixel (25,16) gives hypot(9.5, 0.5) ≈
      // 9.51, inside 10 ± 1.
      const double distance = std::hypot(x + 0.5 - 16.0, y + 0.5 - 16.0);
      EXPECT_NEAR(distance, 10.0, 1.0) << x << "," << y;
      // Quadrant numbers: 0 is top left, 1 top right, 2 bottom left, 3 bottom right. At least two
      // distinct quadrants means the glow is not a single patch.
      quadrants.insert((x < 16 ? 0 : 1) + (y < 16 ? 0 : 2));
    }
  }
  EXPECT_GE(quadrants.size(), 2u);
}

}  // namespace
