#include "mp4_box_repair.hpp"

#include <cstdint>

namespace voice_local {
namespace {

uint64_t read_be(std::string_view bytes, size_t at, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// Size of the box starting at `at`, or 0 when it is malformed or truncated.
uint64_t box_size(std::string_view bytes, size_t at) {
  const size_t remaining = bytes.size() - at;
  if (remaining < 8) return 0;
  uint64_t size = read_be(bytes, at, 4);
  if (size == 1) {
    if (remaining < 16) return 0;
    size = read_be(bytes, at + 8, 8);
    if (size < 16) return 0;
  } else if (size == 0) {
    size = remaining;  // the box runs to the end of the file
  } else if (size < 8) {
    return 0;
  }
  return size <= remaining ? size : 0;
}

}  // namespace

std::string drop_repeated_top_level_boxes(std::string bytes) {
  const std::string_view view(bytes);
  if (view.size() < 8 || view.substr(4, 4) != "ftyp") return bytes;

  std::string out;
  out.reserve(bytes.size());
  std::string_view previous;
  size_t at = 0;
  while (at < view.size()) {
    const uint64_t size = box_size(view, at);
    if (size == 0) break;
    const std::string_view box = view.substr(at, size);
    if (box != previous) out.append(box);
    previous = box;
    at += size;
  }
  if (at == view.size() && out.size() == bytes.size()) return bytes;
  out.append(view.substr(at));
  return out;
}

}  // namespace voice_local
