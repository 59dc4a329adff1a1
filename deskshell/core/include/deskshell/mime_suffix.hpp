#pragma once
// Content type chosen by file-name suffix for served page files.
#include <string_view>

namespace deskshell {

// Type for the text after the last "." of `path` (all of `path` when it has
// none). Compared exactly; an unknown suffix gives "text/html".
std::string_view content_type_for_suffix(std::string_view path) noexcept;

}  // namespace deskshell
