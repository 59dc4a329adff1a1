#pragma once
// Which encoded pictures the shell decodes for pages, decided from the bytes
// before any decoder sees them. Pages may send anything; only PNG and JPEG
// are decoded, each by its own decoder, and only when the header promises a
// picture small enough to decode without stalling the window (see
// bench/image_decode_bench.cpp for the measurement behind the limits).
// Everything else, SVG and GIF included, is refused here.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "deskshell/result.hpp"

namespace deskshell {

enum class ImageFormat { Png, Jpeg };

// Decoded pictures are held to 256 Ki pixels (512 x 512, or any shape with
// the same area and sides of at most kMaxImageSide): plenty for icons and
// menu pictures, and decoded within the time the window may stall.
inline constexpr std::uint64_t kMaxDecodedImagePixels = std::uint64_t{1} << 18;
// Progressive JPEGs are decoded once per scan; ordinary encoders write at
// most about a dozen.
inline constexpr std::size_t kMaxJpegScans = 16;

struct EncodedImage {
  ImageFormat format;
  std::uint32_t width;
  std::uint32_t height;
  // The bytes to hand to the decoder: for PNG only the chunks that make up
  // the pixels (IHDR, PLTE, tRNS, IDAT, IEND), so no text or profile chunk
  // is ever inflated; for JPEG the input unchanged.
  std::vector<std::uint8_t> decoderInput;
};

// The decoder name of a format as gdk-pixbuf and similar libraries know it
// ("png", "jpeg").
std::string_view image_format_name(ImageFormat format) noexcept;

// check_image_size, then the pixel limit of encoded pictures. The decoder
// checks the size it is about to allocate with it too.
Result<void> check_encoded_image_size(std::uint64_t width, std::uint64_t height);

// Sniffs the signature, reads the dimensions from the header and checks them
// with check_encoded_image_size, and checks the
// container's structure. Errors begin with "cannot decode the image: " or
// "image is too large: ".
Result<EncodedImage> inspect_encoded_image(std::span<const std::uint8_t> bytes);

}  // namespace deskshell
