#pragma once
// Percent-decoding as the WHATWG URL standard defines it: "%" followed by
// two hex digits becomes that byte; any other "%" stays as it is.
#include <string>
#include <string_view>

namespace deskshell {

std::string percent_decode(std::string_view input);

}  // namespace deskshell
