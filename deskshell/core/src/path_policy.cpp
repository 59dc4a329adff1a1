/*
 * Limits what page code may resolve. An application page may resolve any directory name and any
 * path, while other pages may name only the four application directories and must supply an
 * absolute part.
 */
#include "deskshell/path_policy.hpp"

#include <array>
#include <filesystem>

namespace deskshell {

// Exact, case-sensitive match, so "AppData" is refused.
bool is_app_directory(std::string_view name) noexcept {
  static constexpr std::array<std::string_view, 4> kOwn = {"appData", "appCache", "appConfig",
                                                           "appLog"};
  for (std::string_view own : kOwn)
    if (name == own) return true;
  return false;
}

Result<void> check_directory_for_page(std::string_view name, bool appPage) {
  if (appPage || is_app_directory(name)) return {};
  return make_error("path.resolve_directory: `" + std::string(name) +
                    "` is not available to this page; it may resolve only the application's own "
                    "directories (appData, appCache, appConfig, appLog)");
}

Result<std::string> resolve_path_for_page(std::span<const std::string> parts,
                                          std::string_view workingDirectory, bool appPage) {
  namespace fs = std::filesystem;
  bool anchored = false;
  for (const std::string& p : parts) anchored = anchored || fs::path(p).is_absolute();
  if (!anchored && !appPage)
    return make_error(
        "path.resolve: this page may not resolve against the working directory; give an "
        "absolute path");
  fs::path out(workingDirectory);
  // Parts are joined onto the working directory, and an absolute part discards everything before
  // it, so ["a", "/x", "b"] gives "/x/b". lexically_normal then folds "." and ".." as text,
  // without reading the file system.
  for (const std::string& p : parts) out /= p;  // an absolute part restarts
  return out.lexically_normal().string();
}

}  // namespace deskshell
