/*
 * Validates image sizes and pixel data that come from page calls. check_image_size bounds the
 * sides and the pixel count. image_from_args uses it to build an ImageResource from width, height
 * and RGBA bytes. encoded_image_from_call takes encoded picture bytes from either a raw byte call
 * or a JSON "bytes" field.
 */
#include "deskshell/image_resource.hpp"

namespace deskshell {

Result<void> check_image_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return make_error("image width and height must be at least 1");
  if (width > kMaxImageSide || height > kMaxImageSide)
    return make_error("image is too large: " + std::to_string(width) + "x" +
                      std::to_string(height) + ", at most " + std::to_string(kMaxImageSide) +
                      " pixels a side");
  if (width * height > kMaxImagePixels)
    return make_error("image is too large: " + std::to_string(width * height) +
                      " pixels, at most " + std::to_string(kMaxImagePixels));
  return {};
}

Result<std::shared_ptr<ImageResource>> image_from_args(const PageArgs& args) {
  // Sides are read with a generous bound so that larger numbers are still
  // reported as "too large" rather than as malformed.
  auto width = args.count("width", std::uint64_t{1} << 32);
  if (!width) return width.error();
  auto height = args.count("height", std::uint64_t{1} << 32);
  if (!height) return height.error();
  if (auto size = check_image_size(*width, *height); !size)
    return make_error(args.operation() + ": " + size.error().message);
  const nlohmann::json* pixels = args.raw("rgba");
  if (!pixels) return args.error("rgba", "is missing: it must be base64 text or a byte array");
  // check_image_size has already capped the pixel count, which bounds this byte count: a 2x3 image
  // needs 2*3*4 = 24 bytes.
  const std::size_t expected = std::size_t(*width * *height * 4);
  auto bytes = bytes_from_json(*pixels, expected);
  if (!bytes) return args.error("rgba", bytes.error().message);
  // Any length other than width*height*4 is refused, and the message gives both counts.
  if (bytes->size() != expected)
    return args.error("rgba", "holds " + std::to_string(bytes->size()) + " bytes, but " +
                                  std::to_string(*width) + "x" + std::to_string(*height) +
                                  " RGBA needs " + std::to_string(expected));
  return std::make_shared<ImageResource>(std::move(bytes).value(), std::uint32_t(*width),
                                         std::uint32_t(*height));
}

Result<Bytes> encoded_image_from_call(const Invocation& call) {
  // Raw byte arguments skip the JSON path and are checked here for size and emptiness directly.
  if (const auto* raw = std::get_if<Bytes>(&call.args)) {
    if (raw->size() > kMaxEncodedImageBytes)
      return make_error(call.command + ": too many bytes: the limit is " +
                        std::to_string(kMaxEncodedImageBytes));
    if (raw->empty()) return make_error(call.command + ": no image bytes given");
    return *raw;
  }
  auto args = PageArgs::of(call);
  if (!args) return args.error();
  const nlohmann::json* bytes = args->raw("bytes");
  if (!bytes) return args->error("bytes", "is missing: it must be base64 text or a byte array");
  // JSON bytes get kMaxEncodedImageBytes as the limit passed to bytes_from_json, and the empty
  // check follows.
  auto decoded = bytes_from_json(*bytes, kMaxEncodedImageBytes);
  if (!decoded) return args->error("bytes", decoded.error().message);
  if (decoded->empty()) return args->error("bytes", "is empty");
  return decoded;
}

}  // namespace deskshell
