/*
 * Checks that encoded picture bytes are a PNG or JPEG of an accepted size before anything decodes
 * them. inspect_encoded_image picks the format from the leading bytes. inspect_png rebuilds the
 * file from only the chunks the pixels need, while inspect_jpeg walks the markers to read the
 * frame size and count scans, then keeps the bytes unchanged. Both pass the size to
 * check_encoded_image_size, which adds a pixel limit on top of check_image_size.
 */
#include "deskshell/image_format.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "deskshell/image_resource.hpp"

namespace deskshell {
namespace {

using Span = std::span<const std::uint8_t>;

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};

Error undecodable(std::string_view why) {
  return make_error("cannot decode the image: " + std::string(why));
}

// These readers do no bounds checks; callers must have confirmed that the bytes exist.
std::uint32_t be32(Span b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | std::uint32_t(b[at + 3]);
}

std::uint16_t be16(Span b, std::size_t at) {
  return std::uint16_t(std::uint16_t(b[at]) << 8 | b[at + 1]);
}

std::string_view unrecognised_format(Span b) {
  auto starts = [&](std::string_view s) {
    return b.size() >= s.size() &&
           std::equal(s.begin(), s.end(), b.begin(),
                      [](char c, std::uint8_t x) { return std::uint8_t(c) == x; });
  };
  if (starts("GIF8")) return "GIF pictures are not accepted, only PNG and JPEG";
  if (starts("BM")) return "BMP pictures are not accepted, only PNG and JPEG";
  if (starts("II*") || starts("MM")) return "TIFF pictures are not accepted, only PNG and JPEG";
  if (starts(std::string_view("\0\0\1\0", 4)))
    return "ICO pictures are not accepted, only PNG and JPEG";
  return "not a PNG or JPEG picture (SVG, GIF and other formats are not accepted)";
}

// Walks the chunks: IHDR first, every chunk inside the data, IEND last. Keeps
// the chunks the pixels need and drops the ancillary ones (text, profiles,
// metadata), which no picture of a menu or tray needs and some of which the
// decoder would inflate.
Result<EncodedImage> inspect_png(Span b) {
  // 33 bytes is the least a header can take: the 8-byte signature, the first chunk's length and
  // type, its 13 data bytes and its CRC.
  if (b.size() < 8 + 8 + 13 + 4) return undecodable("the PNG data is truncated");
  if (be32(b, 8) != 13 || be32(b, 12) != 0x49484452 /* IHDR */)
    return undecodable("the PNG data does not start with its header");
  const std::uint32_t width = be32(b, 16);
  const std::uint32_t height = be32(b, 20);
  // PNG sizes are limited to 31 bits, so larger values are reported as malformed rather than as
  // too large.
  if (width > 0x7fffffffu || height > 0x7fffffffu)
    return undecodable("the PNG header holds an invalid size");
  if (auto ok = check_encoded_image_size(width, height); !ok) return ok.error();

  EncodedImage out{ImageFormat::Png, width, height, {}};
  out.decoderInput.reserve(b.size());
  out.decoderInput.insert(out.decoderInput.end(), b.begin(), b.begin() + 8);
  std::size_t at = 8;
  bool sawData = false;
  for (;;) {
    // at never passes b.size(), because each chunk's end is checked before at moves to it, so
    // these subtractions cannot wrap.
    if (b.size() - at < 12) return undecodable("the PNG data is truncated");
    const std::uint32_t length = be32(b, at);
    if (length > 0x7fffffffu || b.size() - at - 12 < length)
      return undecodable("the PNG data is truncated");
    const std::uint32_t type = be32(b, at + 4);
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t c = b[at + 4 + std::size_t(i)];
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
        return undecodable("the PNG data holds a malformed chunk");
    }
    // Bit 5 of the first type letter is clear for an uppercase letter, which marks a critical
    // chunk; an unknown critical chunk is refused, while unknown ancillary chunks are dropped.
    const bool critical = (b[at + 4] & 0x20) == 0;
    const std::size_t end = at + 12 + length;
    const bool keep = type == 0x49484452 /* IHDR */ || type == 0x504c5445 /* PLTE */ ||
                      type == 0x74524e53 /* tRNS */ || type == 0x49444154 /* IDAT */ ||
                      type == 0x49454e44 /* IEND */;
    if (type == 0x49484452 && at != 8) return undecodable("the PNG data holds two headers");
    if (critical && !keep) return undecodable("the PNG data holds an unknown critical chunk");
    if (type == 0x49444154) sawData = true;
    // Kept chunks are copied whole (length, type, data and CRC), so decoderInput stays a
    // well-formed PNG; bytes after IEND are never copied.
    if (keep) out.decoderInput.insert(out.decoderInput.end(), b.begin() + at, b.begin() + end);
    at = end;
    if (type == 0x49454e44) break;
  }
  if (!sawData) return undecodable("the PNG data holds no pixels");
  return out;
}

// Walks the markers up to the frame header for the size, then counts the
// scans through the rest (entropy-coded data only ever holds 0xFF as 0xFF00
// or as a restart marker, so every other 0xFF xx is a marker).
Result<EncodedImage> inspect_jpeg(Span b) {
  std::size_t at = 2;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  std::size_t scans = 0;
  // Before the first scan every byte must start a marker; after it, non-0xFF bytes are scan data
  // and are stepped over one at a time.
  while (at < b.size()) {
    if (b[at] != 0xff) {
      // Entropy-coded data after a scan header: skip to the next marker.
      if (scans == 0) return undecodable("the JPEG data is malformed");
      ++at;
      continue;
    }
    if (b.size() - at < 2) break;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x00 || (marker >= 0xd0 && marker <= 0xd7)) {  // stuffed byte, restart
      at += 2;
      continue;
    }
    if (marker == 0xd9) break;  // end of image
    if (marker == 0xd8 || marker == 0x01) return undecodable("the JPEG data is malformed");
    if (b.size() - at < 4) return undecodable("the JPEG data is truncated");
    // A segment's length counts its own two bytes but not the 0xFF and marker byte, hence the step
    // of 2 + length below.
    const std::size_t length = be16(b, at + 2);
    if (length < 2 || b.size() - at - 2 < length) return undecodable("the JPEG data is truncated");
    // C4, C8 and CC lie in this range but are not frames; of the rest only C0 to C2 are accepted.
    const bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (size) return undecodable("the JPEG data holds two frames");
      if (marker != 0xc0 && marker != 0xc1 && marker != 0xc2)
        return undecodable(
            "the JPEG coding (lossless, arithmetic or hierarchical) is not accepted");
      if (length < 8) return undecodable("the JPEG frame header is truncated");
      // The frame header holds the precision byte first, then the height at offset 5 and the width
      // at offset 7.
      const std::uint32_t height = be16(b, at + 5);
      const std::uint32_t width = be16(b, at + 7);
      // A height of 0 would be given later by a DNL marker; nobody writes that.
      if (auto ok = check_encoded_image_size(width, height); !ok) return ok.error();
      size = std::pair{width, height};
    }
    if (marker == 0xda) {
      if (!size) return undecodable("the JPEG data has a scan before its frame header");
      if (++scans > kMaxJpegScans)
        return undecodable("the JPEG data holds more than " + std::to_string(kMaxJpegScans) +
                           " scans");
    }
    at += 2 + length;
  }
  // Data without an end-of-image marker is still accepted once a frame and a scan were seen.
  if (!size || scans == 0) return undecodable("the JPEG data holds no picture");
  return EncodedImage{ImageFormat::Jpeg, size->first, size->second,
                      std::vector<std::uint8_t>(b.begin(), b.end())};
}

}  // namespace

Result<void> check_encoded_image_size(std::uint64_t width, std::uint64_t height) {
  if (auto ok = check_image_size(width, height); !ok) return ok;
  // Applied after check_image_size, so an encoded picture must pass both that check and this pixel
  // limit.
  if (width * height > kMaxDecodedImagePixels)
    return make_error("image is too large: " + std::to_string(width * height) +
                      " pixels, at most " + std::to_string(kMaxDecodedImagePixels) +
                      " for an encoded picture");
  return {};
}

std::string_view image_format_name(ImageFormat format) noexcept {
  return format == ImageFormat::Png ? "png" : "jpeg";
}

Result<EncodedImage> inspect_encoded_image(Span bytes) {
  if (bytes.empty()) return undecodable("no image bytes given");
  if (bytes.size() >= kPngSignature.size() &&
      std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin()))
    return inspect_png(bytes);
  // JPEG is recognised by its start-of-image marker followed by the 0xFF of the next marker.
  if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
    return inspect_jpeg(bytes);
  return undecodable(unrecognised_format(bytes));
}

}  // namespace deskshell
