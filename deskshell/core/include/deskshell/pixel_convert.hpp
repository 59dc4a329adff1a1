#pragma once
// Pixel conversions the backends need when they hand compiled-in pictures to
// the system: scaling for fixed icon sizes and the ARGB32 form of the
// StatusNotifierItem protocol.
#include <cstdint>
#include <vector>

#include "deskshell/rgba_image.hpp"

namespace deskshell {

// Area-averaged resample of an RGBA picture to width x height (straight
// alpha, colours weighted by alpha so transparent pixels do not darken
// edges). Returns RGBA bytes; empty when the source is inconsistent or a
// size is zero.
std::vector<std::uint8_t> scale_rgba(const RgbaImage& source, std::uint32_t width,
                                     std::uint32_t height);

// RGBA to ARGB32 in network byte order (A, R, G, B bytes per pixel).
std::vector<std::uint8_t> rgba_to_argb32_be(const RgbaImage& source);

}  // namespace deskshell
