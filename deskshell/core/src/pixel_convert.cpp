/*
 * Resamples an RGBA image to a new size with an area-weighted box filter, and reorders each
 * pixel's RGBA bytes into A, R, G, B order. scale_rgba weights colour by alpha while averaging and
 * divides it back out afterwards, so transparent pixels do not tint their neighbours. Both
 * functions return an empty vector when src.consistent() is false.
 */
#include "deskshell/pixel_convert.hpp"

#include <algorithm>

namespace deskshell {

std::vector<std::uint8_t> scale_rgba(const RgbaImage& src, std::uint32_t width,
                                     std::uint32_t height) {
  // Zero sizes on either side would divide by zero or give an empty image, so they return an empty
  // vector, the same result as a failed consistent() check.
  if (!src.consistent() || src.pixelWidth == 0 || src.pixelHeight == 0 || width == 0 || height == 0)
    return {};
  std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
  // Source pixels per output pixel. Scaling 4 wide to 3 gives sx = 4/3, so output column 1 covers
  // the source span [1.333, 2.667).
  const double sx = double(src.pixelWidth) / width;
  const double sy = double(src.pixelHeight) / height;
  for (std::uint32_t y = 0; y < height; ++y) {
    const double y0 = y * sy, y1 = (y + 1) * sy;
    for (std::uint32_t x = 0; x < width; ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx;
      double acc[4] = {0, 0, 0, 0};
      double area = 0;
      // Starts at the source row that holds y0 (truncation) and walks every row overlapping [y0,
      // y1). The pixelHeight bound stops rounding from reading past the image.
      for (std::uint32_t py = std::uint32_t(y0); py < src.pixelHeight && py < y1; ++py) {
        // Overlap of row py with the span. For [1.333, 2.667), row 1 contributes 0.667 and row 2
        // contributes 0.667.
        const double wy = std::min<double>(py + 1, y1) - std::max<double>(py, y0);
        for (std::uint32_t px = std::uint32_t(x0); px < src.pixelWidth && px < x1; ++px) {
          const double w = wy * (std::min<double>(px + 1, x1) - std::max<double>(px, x0));
          // Pixels with no positive overlap add nothing to either the colour sums or the area.
          if (w <= 0) continue;
          const std::uint8_t* p = &src.pixels[(std::size_t{py} * src.pixelWidth + px) * 4];
          const double a = p[3] / 255.0;
          // Colour is weighted by alpha as well as by overlap, so a fully transparent pixel adds
          // no colour.
          acc[0] += p[0] * a * w;
          acc[1] += p[1] * a * w;
          acc[2] += p[2] * a * w;
          acc[3] += a * w;
          area += w;
        }
      }
      std::uint8_t* o = &out[(std::size_t{y} * width + x) * 4];
      // Output alpha is the area-weighted mean of the source alpha.
      const double alpha = area > 0 ? acc[3] / area : 0;
      // Dividing by the summed alpha undoes the weighting. One opaque red pixel (255) and one
      // transparent pixel, each of weight 0.5, give red 127.5 / 0.5 = 255 and alpha 0.5 * 255 +
      // 0.5, which truncates to 128. When every covered pixel is transparent, colour is 0.
      for (int c = 0; c < 3; ++c)
        o[c] = acc[3] > 0 ? std::uint8_t(std::min(255.0, acc[c] / acc[3] + 0.5)) : 0;
      o[3] = std::uint8_t(std::min(255.0, alpha * 255.0 + 0.5));
    }
  }
  return out;
}

std::vector<std::uint8_t> rgba_to_argb32_be(const RgbaImage& src) {
  if (!src.consistent()) return {};
  std::vector<std::uint8_t> out(src.pixels.size());
  // Moves the alpha byte to the front: R,G,B,A becomes A,R,G,B. The i + 3 bound skips any trailing
  // partial pixel, whose output bytes stay zero.
  for (std::size_t i = 0; i + 3 < src.pixels.size(); i += 4) {
    out[i] = src.pixels[i + 3];
    out[i + 1] = src.pixels[i];
    out[i + 2] = src.pixels[i + 1];
    out[i + 3] = src.pixels[i + 2];
  }
  return out;
}

}  // namespace deskshell
