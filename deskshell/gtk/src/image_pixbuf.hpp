#pragma once
// Between the shell's RGBA pictures and GdkPixbuf: decoding PNG and JPEG
// from memory (see deskshell/image_format.hpp), and handing pictures to GTK.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <deskshell/image_resource.hpp>
#include <deskshell/result.hpp>
#include <memory>
#include <span>

#include "deskshell/gtk/handles.hpp"

namespace deskshell::gtk {

// Decodes one PNG or JPEG picture with that format's decoder only. Refuses
// other formats and pictures beyond the shell's size limits before any
// pixels are allocated.
Result<std::shared_ptr<ImageResource>> decode_image(std::span<const std::uint8_t> encoded);

// A new pixbuf holding a copy of the picture.
GObjectRef<GdkPixbuf> pixbuf_from_image(const ImageResource& image);

}  // namespace deskshell::gtk
