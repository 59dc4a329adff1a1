#pragma once
// Whether a path lies inside a directory, by whole path components, on paths
// that are already absolute and resolved (no ".", "..", or symbolic links).
// "/a/bc" is not inside "/a/b"; "/a/b" itself counts as inside.
#include <string_view>

namespace deskshell {

bool path_within(std::string_view resolvedPath, std::string_view resolvedDirectory) noexcept;

}  // namespace deskshell
