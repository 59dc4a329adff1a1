// Feeds arbitrary text to the service's base64 decoder and arbitrary bytes to
// its encoder. What must hold: encoding then decoding gives the bytes back;
// text that decodes has the length of its quanta minus padding, and is made
// of the alphabet and trailing '=' only.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base64.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string encoded = voice_local::base64_encode(input);
  require(encoded.size() == (size + 2) / 3 * 4);
  const auto back = voice_local::base64_decode(encoded);
  require(back && *back == input);

  const auto decoded = voice_local::base64_decode(input);
  if (decoded) {
    require(size % 4 == 0);
    const size_t padding = input.ends_with("==") ? 2 : input.ends_with("=") ? 1 : 0;
    require(decoded->size() == size / 4 * 3 - padding);
    for (size_t i = 0; i < size - padding; ++i) require(in_alphabet(input[i]));
    // Decoding is canonical up to the unused bits of the last quantum.
    const std::string again = voice_local::base64_encode(*decoded);
    require(again.size() == size);
    require(again.substr(0, size >= 4 ? size - 4 : 0) == input.substr(0, size >= 4 ? size - 4 : 0));
  }
  return 0;
}
