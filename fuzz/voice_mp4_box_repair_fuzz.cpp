// Feeds arbitrary bytes to the MP4 repair that drops WebKit's repeated
// top-level boxes. What must hold: it only ever removes bytes; input that is
// not an MP4 (no ftyp first) passes untouched; the output starts like the
// input; repairing twice changes nothing more.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mp4_box_repair.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string once = voice_local::drop_repeated_top_level_boxes(input);
  require(once.size() <= input.size());
  if (input.size() < 8 || input.compare(4, 4, "ftyp") != 0) require(once == input);
  require(input.compare(0, std::min<size_t>(8, once.size()), once, 0,
                        std::min<size_t>(8, once.size())) == 0);
  require(voice_local::drop_repeated_top_level_boxes(once) == once);
  return 0;
}
