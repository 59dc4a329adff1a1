#pragma once
#include <cstdint>
#include <span>

namespace deskshell {

// A picture decoded at build time: RGBA, 8 bits a channel, rows top to
// bottom. The pixels are borrowed from the program's constant data; whoever
// hands them to the system copies them at that moment.
struct RgbaImage {
  std::span<const std::uint8_t> pixels;
  std::uint32_t pixelWidth = 0;
  std::uint32_t pixelHeight = 0;

  // The shell refuses an icon whose byte count does not match its size.
  constexpr bool consistent() const noexcept {
    return pixels.size() == std::size_t{pixelWidth} * pixelHeight * 4;
  }
};

}  // namespace deskshell
