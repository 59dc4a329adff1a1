/*
 * Checks and repairs UTF-8. ascii_prefix skips plain ASCII eight bytes at a time, sequence_length
 * checks one multibyte sequence against the well-formed byte ranges, and valid and repair_into
 * walk a buffer alternating between the two. Repair replaces each maximal ill-formed prefix with
 * one U+FFFD and copies everything else unchanged.
 */
#include "deskshell/asset_utf8.hpp"

#include <cstring>

namespace deskshell {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `at`, or 0 with
// `*maximalPart` set to the length of the ill-formed prefix to replace.
std::size_t sequence_length(const unsigned char* bytes, std::size_t size, std::size_t at,
                            std::size_t* maximalPart) noexcept {
  const unsigned char lead = bytes[at];
  std::size_t needed = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  // Leads 0xC0 and 0xC1 could only start overlong forms, so they fall to the error branch along
  // with stray continuation bytes and leads from 0xF5 up.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
  } else {
    *maximalPart = 1;
    return 0;
  }
  std::size_t next = at + 1;
  // Only the first continuation byte uses the narrowed range; "\xE0\x41" fails there with
  // maximalPart 1, so one U+FFFD replaces 0xE0 and "A" is kept, while "\xE2\x82" at the end gives
  // maximalPart 2 and one U+FFFD for both bytes.
  for (std::size_t i = 0; i < needed; ++i, ++next) {
    if (next >= size || bytes[next] < lower || bytes[next] > upper) {
      *maximalPart = next - at;
      return 0;
    }
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

// Index of the first byte that is not plain ASCII, checked a word at a time.
std::size_t ascii_prefix(const unsigned char* bytes, std::size_t size) noexcept {
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    // The mask tests the high bit of all eight bytes at once; on a hit the byte loop below finds
    // the exact position, and memcpy avoids unaligned loads.
    if (word & 0x8080808080808080ull) break;
  }
  while (at < size && bytes[at] < 0x80) ++at;
  return at;
}

template <class Out>
void repair_into(const unsigned char* bytes, std::size_t size, Out& out) {
  std::size_t at = 0;
  while (at < size) {
    const std::size_t ascii = ascii_prefix(bytes + at, size - at);
    out.insert(out.end(), bytes + at, bytes + at + ascii);
    at += ascii;
    if (at >= size) break;
    std::size_t maximalPart = 0;
    const std::size_t length = sequence_length(bytes, size, at, &maximalPart);
    if (length != 0) {
      out.insert(out.end(), bytes + at, bytes + at + length);
      at += length;
    } else {
      out.insert(out.end(), kReplacement.begin(), kReplacement.end());
      // maximalPart is always at least 1, so the walk always advances.
      at += maximalPart;
    }
  }
}

bool valid(const unsigned char* bytes, std::size_t size) noexcept {
  std::size_t at = 0;
  while (at < size) {
    at += ascii_prefix(bytes + at, size - at);
    if (at >= size) break;
    std::size_t maximalPart = 0;
    const std::size_t length = sequence_length(bytes, size, at, &maximalPart);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  return valid(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  repair_into(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  return out;
}

void repair_utf8_in_place(std::vector<std::uint8_t>& bytes) {
  // Valid input is left as it is without allocating; the reserve is only a first guess, as each
  // replaced byte can become three.
  if (valid(bytes.data(), bytes.size())) return;
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() + bytes.size() / 2);
  repair_into(bytes.data(), bytes.size(), out);
  bytes = std::move(out);
}

}  // namespace deskshell
