#include "image_pixbuf.hpp"

#include <cstring>
#include <deskshell/image_format.hpp>
#include <string>

namespace deskshell::gtk {
namespace {

struct SizeGuard {
  bool tooLarge = false;
  std::string problem;
};

void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, SizeGuard* guard) noexcept {
  if (width <= 0 || height <= 0) return;
  // The header was checked before; this holds the decoder to what it is
  // about to allocate, whatever the header said.
  if (auto ok = check_encoded_image_size(std::uint64_t(width), std::uint64_t(height)); !ok) {
    guard->tooLarge = true;
    guard->problem = ok.error().message;
    // Keep the loader from allocating the full picture; it is refused below.
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

}  // namespace

Result<std::shared_ptr<ImageResource>> decode_image(std::span<const std::uint8_t> encoded) {
  // Only PNG and JPEG, each with its own decoder: pages never reach the
  // other loaders installed on the system (SVG, GIF, TIFF, ...).
  auto inspected = inspect_encoded_image(encoded);
  if (!inspected) return inspected.error();
  const std::string type(image_format_name(inspected->format));
  GErrorPtr loaderError;
  auto loader = GObjectRef<GdkPixbufLoader>::adopt(
      gdk_pixbuf_loader_new_with_type(type.c_str(), loaderError.out()));
  if (!loader)
    return make_error("cannot decode the image: no " + type +
                      " decoder: " + (loaderError ? loaderError.get()->message : "unknown error"));
  SizeGuard guard;
  connect_signal(loader.get(), "size-prepared", on_size_prepared, &guard);
  const std::vector<std::uint8_t>& input = inspected->decoderInput;
  GErrorPtr error;
  const bool wrote = gdk_pixbuf_loader_write(loader.get(), input.data(), input.size(), error.out());
  GErrorPtr closeError;
  // Always closed, so the loader never complains about being dropped open.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), closeError.out());
  if (guard.tooLarge) return make_error(guard.problem);
  if (!wrote) return make_error(std::string("cannot decode the image: ") + error.get()->message);
  if (!closed)
    return make_error(std::string("cannot decode the image: ") + closeError.get()->message);
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!decoded) return make_error("cannot decode the image: no picture in the data");
  if (gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(decoded) != 8)
    return make_error("cannot decode the image: unsupported pixel format");
  auto rgba = GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!rgba) return make_error("cannot decode the image: out of memory");
  const int width = gdk_pixbuf_get_width(rgba.get());
  const int height = gdk_pixbuf_get_height(rgba.get());
  if (auto ok = check_encoded_image_size(std::uint64_t(width), std::uint64_t(height)); !ok)
    return ok.error();
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    std::memcpy(&out[std::size_t(y) * width * 4], pixels + std::size_t(y) * stride,
                std::size_t(width) * 4);
  return std::make_shared<ImageResource>(std::move(out), std::uint32_t(width),
                                         std::uint32_t(height));
}

GObjectRef<GdkPixbuf> pixbuf_from_image(const ImageResource& image) {
  GBytesPtr bytes(g_bytes_new(image.rgba().data(), image.rgba().size()));
  return GObjectRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, int(image.width()),
                                int(image.height()), int(image.width()) * 4));
}

}  // namespace deskshell::gtk
