#pragma once
// Between the shell's RGBA pictures and GdkPixbuf: decoding encoded formats
// (PNG, JPEG, and whatever loaders the system has) from memory, and handing
// pictures to GTK.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <deskshell/image_resource.hpp>
#include <deskshell/result.hpp>
#include <memory>
#include <span>

#include "deskshell/gtk/handles.hpp"

namespace deskshell::gtk {

// Decodes one picture. Refuses pictures beyond the shell's size limits
// before their pixels are allocated.
Result<std::shared_ptr<ImageResource>> decode_image(std::span<const std::uint8_t> encoded);

// A new pixbuf holding a copy of the picture.
GObjectRef<GdkPixbuf> pixbuf_from_image(const ImageResource& image);

}  // namespace deskshell::gtk
