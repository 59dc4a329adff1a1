/*
 * Tests drop_repeated_top_level_boxes on hand-built ISO BMFF boxes. A box identical byte for byte
 * to the box just before it is removed; other input, including non-ISO data and bad sizes, passes
 * through unchanged.
 */
#include "mp4_box_repair.hpp"

#include <gtest/gtest.h>

#include <string>

namespace voice_local {
namespace {

std::string box(const std::string& type, const std::string& payload) {
  // The big-endian 32-bit size counts the 8 header bytes, so box("moov", "m") is 9 bytes long.
  const auto size = static_cast<uint32_t>(8 + payload.size());
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((size >> shift) & 0xff);
  return out + type + payload;
}

// The second mdat is kept because the box before it is moof2, not an equal mdat; three equal moov
// boxes collapse into one.
TEST(Mp4BoxRepair, DropsBoxesIdenticalToTheOneBefore) {
  const std::string ftyp = box("ftyp", "isom0000"), moov = box("moov", "m"),
                    moof1 = box("moof", "1"), moof2 = box("moof", "2"), mdat = box("mdat", "data");
  // (input, expected)
  const std::pair<std::string, std::string> cases[] = {
      {ftyp + ftyp + moov + moof1 + moof1 + mdat, ftyp + moov + moof1 + mdat},
      {ftyp + moov + moof1 + mdat + moof2 + mdat, ftyp + moov + moof1 + mdat + moof2 + mdat},
      {ftyp + moov + moov + moov, ftyp + moov},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(drop_repeated_top_level_boxes(input), expected);
}

TEST(Mp4BoxRepair, LeavesOtherInputAlone) {
  const std::string ftyp = box("ftyp", "isom0000");
  // The mdat header declares more bytes than the 13 that follow, so the tail is kept as it is,
  // while the duplicate ftyp before it is still dropped.
  const std::string truncated = ftyp + ftyp + std::string("\0\0\0\x40mdat", 8) + "short";
  // (input, expected)
  const std::pair<std::string, std::string> cases[] = {
      {"\x1a\x45\xdf\xa3webm-ish", "\x1a\x45\xdf\xa3webm-ish"},  // not ISO BMFF
      {"", ""},
      {truncated, ftyp + std::string("\0\0\0\x40mdat", 8) + "short"},  // malformed tail kept
      {ftyp + std::string("\0\0\0\x03", 4) + "xx", ftyp + std::string("\0\0\0\x03", 4) + "xx"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(drop_repeated_top_level_boxes(input), expected);
}

}  // namespace
}  // namespace voice_local
