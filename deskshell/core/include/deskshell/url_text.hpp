#pragma once
// Small, allocation-light helpers on URL text that the shell needs before any
// full URL parser is involved: the scheme, the origin for CORS answers and a
// structural check of absolute URLs.
#include <string>
#include <string_view>

#include "deskshell/result.hpp"

namespace deskshell {

// "https" for "https://a/b"; empty when the text has no valid scheme.
std::string_view url_scheme(std::string_view url) noexcept;

// "scheme://host[:port]" of a hierarchical URL, lower-cased scheme and host;
// empty when the URL has no authority.
std::string url_origin(std::string_view url);

// Accepts "scheme://authority[/path][?query][#fragment]" with a non-empty
// host and, if given, a decimal port up to 65535.
Result<void> check_absolute_url(std::string_view url);

}  // namespace deskshell
