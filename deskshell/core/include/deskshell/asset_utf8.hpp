#pragma once
// UTF-8 repair for request paths and served documents: every maximal
// ill-formed subsequence becomes one U+FFFD, as the WHATWG Encoding
// standard's UTF-8 decoder does.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace deskshell {

bool is_valid_utf8(std::string_view bytes) noexcept;

// `bytes` with U+FFFD in place of every ill-formed sequence.
std::string repair_utf8(std::string_view bytes);

// In place; leaves a valid buffer untouched (the common case).
void repair_utf8_in_place(std::vector<std::uint8_t>& bytes);

}  // namespace deskshell
