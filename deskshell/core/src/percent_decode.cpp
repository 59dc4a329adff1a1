/*
 * Decodes %XX escapes and copies every other byte unchanged; input without a '%' is returned as a
 * plain copy.
 */
#include "deskshell/percent_decode.hpp"

namespace deskshell {
namespace {

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view input) {
  const std::size_t first = input.find('%');
  if (first == std::string_view::npos) return std::string(input);
  std::string out(input.substr(0, first));
  out.reserve(input.size());
  for (std::size_t at = first; at < input.size(); ++at) {
    const char c = input[at];
    // Both hex digits must be present and valid, so "%zz" or a trailing "%4" is copied as written.
    // Decoded bytes are not rescanned, so "%2541" yields "%41".
    if (c == '%' && at + 2 < input.size()) {
      const int high = hex_value(input[at + 1]);
      const int low = hex_value(input[at + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        at += 2;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace deskshell
