#pragma once
// Pictures that pages create and hand to menus and tray icons: RGBA, 8 bits
// a channel, rows top to bottom, owned by the native side. Decoding encoded
// formats is the backend's business; sizes and raw pixels are checked here.
#include <cstdint>
#include <string_view>
#include <vector>

#include "deskshell/page_args.hpp"
#include "deskshell/resource_table.hpp"
#include "deskshell/result.hpp"
#include "deskshell/rgba_image.hpp"

namespace deskshell {

// Largest picture the shell keeps: 16384 pixels a side and 16 Mi pixels in
// all (64 MiB of RGBA).
inline constexpr std::uint64_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 24;
// Largest encoded picture accepted for decoding.
inline constexpr std::size_t kMaxEncodedImageBytes = std::size_t{32} << 20;

class ImageResource final : public Resource {
 public:
  static constexpr std::string_view kKind = "image";
  ImageResource(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
      : rgba_(std::move(rgba)), width_(width), height_(height) {}

  std::string_view kind() const noexcept override { return kKind; }
  std::size_t weight() const noexcept override { return rgba_.size(); }

  RgbaImage view() const noexcept { return RgbaImage{rgba_, width_, height_}; }
  const std::vector<std::uint8_t>& rgba() const noexcept { return rgba_; }
  std::uint32_t width() const noexcept { return width_; }
  std::uint32_t height() const noexcept { return height_; }

 private:
  std::vector<std::uint8_t> rgba_;
  std::uint32_t width_;
  std::uint32_t height_;
};

// Fails unless 1 <= width, height <= kMaxImageSide and the pixel count is at
// most kMaxImagePixels.
Result<void> check_image_size(std::uint64_t width, std::uint64_t height);

// `image.new`: {rgba: base64 text or byte array, width, height}; the byte
// count must equal width x height x 4.
Result<std::shared_ptr<ImageResource>> image_from_args(const PageArgs& args);

// `image.from_bytes`: the raw bytes of the call (an ArrayBuffer or typed
// array sent by the page) or {bytes: base64 text or byte array}.
Result<Bytes> encoded_image_from_call(const Invocation& call);

}  // namespace deskshell
