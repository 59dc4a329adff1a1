#pragma once
// Code-point helpers shared by the URL parser and the URL-pattern engine.
// Both standards count positions in code points, so inputs are decoded once
// into UTF-32; invalid UTF-8 becomes U+FFFD as a browser's USVString would.
#include <cstdint>
#include <string>
#include <string_view>

namespace deskshell::codepoints {

std::u32string decode_utf8(std::string_view in);
void append_utf8(std::string& out, char32_t cp);
std::string encode_utf8(std::u32string_view in);

inline bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}
inline bool is_ascii_alpha(char32_t c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool is_ascii_alnum(char32_t c) {
  return is_ascii_digit(c) || is_ascii_alpha(c);
}
inline bool is_ascii_hex(char32_t c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline char32_t ascii_lower(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}
inline int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return int(c - '0');
  return int((c | 0x20) - 'a' + 10);
}

// Identifier code points as ECMAScript names use them (ID_Start / ID_Continue).
bool is_id_start(char32_t c);
bool is_id_continue(char32_t c);

}  // namespace deskshell::codepoints
