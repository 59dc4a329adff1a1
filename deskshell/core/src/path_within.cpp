/*
 * Tests as text, without the file system, whether an absolute path equals dir or lies beneath it.
 */
#include "deskshell/path_within.hpp"

namespace deskshell {

bool path_within(std::string_view path, std::string_view dir) noexcept {
  if (dir.empty() || dir.front() != '/' || path.empty() || path.front() != '/') return false;
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  if (dir == "/") return true;
  if (path.substr(0, dir.size()) != dir) return false;
  // The match must end at a separator, so "/data2" is not within "/data".
  return path.size() == dir.size() || path[dir.size()] == '/';
}

}  // namespace deskshell
