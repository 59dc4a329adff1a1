/*
 * Checks inspect_encoded_image. It sniffs encoded bytes as PNG or JPEG, reads width and height
 * from the header, checks structure and size limits, and returns decoderInput, the bytes to pass
 * on to decoding. png and jpeg build small files byte by byte with chosen sizes, extra chunks or
 * scan counts. Each refused input must give its own exact message.
 */
#include <gtest/gtest.h>

#include <deskshell/image_format.hpp>
#include <deskshell/image_resource.hpp>
#include <string>
#include <vector>

using namespace deskshell;
using Bytes = std::vector<std::uint8_t>;

namespace {

void put32(Bytes& out, std::uint32_t v) {
  // Writes v big-endian, high byte first, which is the byte order of PNG lengths and sizes.
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// A chunk with a dummy CRC: the inspection checks structure, the decoder the CRCs.
void chunk(Bytes& out, const char* type, const Bytes& data) {
  put32(out, std::uint32_t(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, 0);
}

Bytes png(std::uint32_t width, std::uint32_t height, std::vector<std::string> extraChunks = {}) {
  // The standard 8-byte PNG signature.
  Bytes out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  Bytes ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  // Bit depth 8 and colour type 6 (RGBA), followed by compression, filter and interlace all zero,
  // which makes a 13-byte IHDR.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  // Each extra chunk carries 5 data bytes.
  for (const std::string& type : extraChunks) chunk(out, type.c_str(), Bytes(5, 'x'));
  chunk(out, "IDAT", Bytes(7, 0));
  chunk(out, "IEND", {});
  return out;
}

Bytes jpeg(std::uint16_t width, std::uint16_t height, int scans, std::uint8_t sof = 0xc0) {
  // Start-of-image, then an APP0 segment whose length 4 counts its own two length bytes plus 'J'
  // and 'F'.
  Bytes out = {0xff, 0xd8, 0xff, 0xe0, 0, 4, 'J', 'F'};
  // Frame header: marker 0xFF then sof, length 11, precision 8, then height and width big-endian,
  // one component. sof 0xC0 is baseline, 0xC2 progressive and 0xC3 lossless.
  out.insert(out.end(), {0xff, sof, 0, 11, 8, std::uint8_t(height >> 8), std::uint8_t(height),
                         std::uint8_t(width >> 8), std::uint8_t(width), 1, 1, 0x11, 0});
  for (int i = 0; i < scans; ++i) {
    // Each start-of-scan segment declares length 8.
    out.insert(out.end(), {0xff, 0xda, 0, 8, 1, 1, 0, 0, 63, 0});
    // Entropy-coded bytes with a stuffed 0xFF and a restart marker.
    out.insert(out.end(), {0x12, 0xff, 0x00, 0x34, 0xff, 0xd0, 0x56});
  }
  out.insert(out.end(), {0xff, 0xd9});
  return out;
}

Bytes text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

}  // namespace

TEST(ImageFormat, PngAndJpegAreSniffedWithTheirHeaderSize) {
  auto p = inspect_encoded_image(png(3, 2));
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->format, ImageFormat::Png);
  EXPECT_EQ(image_format_name(p->format), "png");
  EXPECT_EQ(p->width, 3u);
  EXPECT_EQ(p->height, 2u);
  auto j = inspect_encoded_image(jpeg(320, 240, 3, 0xc2));
  ASSERT_TRUE(j) << j.error().message;
  EXPECT_EQ(j->format, ImageFormat::Jpeg);
  EXPECT_EQ(image_format_name(j->format), "jpeg");
  EXPECT_EQ(j->width, 320u);
  EXPECT_EQ(j->height, 240u);
  // JPEG bytes go to the decoder unchanged.
  EXPECT_EQ(j->decoderInput, jpeg(320, 240, 3, 0xc2));
}

TEST(ImageFormat, PngKeepsOnlyThePixelChunks) {
  auto p = inspect_encoded_image(png(4, 4, {"tEXt", "zTXt", "iTXt", "iCCP", "PLTE", "tRNS"}));
  ASSERT_TRUE(p) << p.error().message;
  // The text and colour-profile chunks are stripped, while PLTE and tRNS are kept in their
  // original order.
  EXPECT_EQ(p->decoderInput, png(4, 4, {"PLTE", "tRNS"}));
}

TEST(ImageFormat, EverythingElseIsRefusedWithItsReason) {
  // 20000 exceeds the 16384 side limit. 2048*1024 = 2097152 pixels exceeds the 262144 limit for an
  // encoded picture.
  Bytes huge = png(20000, 20000), manyPixels = png(2048, 1024);
  Bytes noData = png(1, 1);
  // Offset 33 is the 8-byte signature plus the IHDR chunk (12 + 13 bytes). The IDAT chunk spans 12
  // + 7 = 19 bytes.
  noData.erase(noData.begin() + 33, noData.begin() + 33 + 19);  // drop the IDAT chunk
  Bytes cut = png(8, 8);
  // Removing 6 bytes cuts into the 12-byte IEND chunk.
  cut.resize(cut.size() - 6);
  Bytes twoHeaders = png(1, 1, {"IHDR"});
  Bytes unknownCritical = png(1, 1, {"QQQQ"});
  Bytes ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"SVG", text("<svg xmlns='http://www.w3.org/2000/svg'><filter/></svg>"),
       "cannot decode the image: not a PNG or JPEG picture (SVG, GIF and other formats are not "
       "accepted)"},
      {"SVG behind a BOM", text("\xEF\xBB\xBF<?xml version='1.0'?><svg/>"),
       "cannot decode the image: not a PNG or JPEG picture (SVG, GIF and other formats are not "
       "accepted)"},
      {"GIF", text("GIF89a\x01\x00\x01\x00"),
       "cannot decode the image: GIF pictures are not accepted, only PNG and JPEG"},
      {"BMP", text("BM....."),
       "cannot decode the image: BMP pictures are not accepted, only PNG and JPEG"},
      {"ICO", ico, "cannot decode the image: ICO pictures are not accepted, only PNG and JPEG"},
      {"empty", {}, "cannot decode the image: no image bytes given"},
      {"huge sides", huge, "image is too large: 20000x20000, at most 16384 pixels a side"},
      {"too many pixels", manyPixels,
       "image is too large: 2097152 pixels, at most 262144 for an encoded picture"},
      {"zero width", png(0, 5), "image width and height must be at least 1"},
      {"no pixels", noData, "cannot decode the image: the PNG data holds no pixels"},
      {"truncated", cut, "cannot decode the image: the PNG data is truncated"},
      {"two headers", twoHeaders, "cannot decode the image: the PNG data holds two headers"},
      {"unknown critical chunk", unknownCritical,
       "cannot decode the image: the PNG data holds an unknown critical chunk"},
      {"JPEG too large", jpeg(2048, 1024, 1),
       "image is too large: 2097152 pixels, at most 262144 for an encoded picture"},
      {"JPEG too many scans", jpeg(16, 16, int(kMaxJpegScans) + 1, 0xc2),
       "cannot decode the image: the JPEG data holds more than 16 scans"},
      {"JPEG lossless", jpeg(16, 16, 1, 0xc3),
       "cannot decode the image: the JPEG coding (lossless, arithmetic or hierarchical) is not "
       "accepted"},
      {"JPEG without frame", jpeg(16, 16, 0),
       "cannot decode the image: the JPEG data holds no picture"},
      {"JPEG cut in a segment", Bytes{0xff, 0xd8, 0xff, 0xe0, 0x40, 0x00, 1, 2},
       "cannot decode the image: the JPEG data is truncated"},
  };
  for (const Case& c : cases) {
    auto r = inspect_encoded_image(c.bytes);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message, c.error) << c.what;
  }
}

TEST(ImageFormat, TheLargestAcceptedShapes) {
  // 512*512 = 262144 is exactly the pixel limit, and 16384x16 = 262144 reaches both the side and
  // the pixel limits. kMaxJpegScans scans are still accepted, while one more is refused above.
  for (auto [w, h] : {std::pair{512u, 512u}, {16384u, 16u}, {16u, 16384u}}) {
    auto p = inspect_encoded_image(png(w, h));
    EXPECT_TRUE(p) << w << "x" << h;
    auto j = inspect_encoded_image(jpeg(std::uint16_t(w), std::uint16_t(h), int(kMaxJpegScans)));
    EXPECT_TRUE(j) << w << "x" << h;
  }
}
