/*
 * Validates window labels: each character must come from a fixed ASCII set, and the label must not
 * already name a window or webview, as reported by caller-supplied callbacks.
 */
#include "deskshell/window_label.hpp"

#include <string>

namespace deskshell {

// An empty label passes, because the loop never runs.
bool is_valid_window_label(std::string_view label) noexcept {
  for (char c : label) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<void> check_new_window_label(std::string_view label,
                                    const std::function<bool(std::string_view)>& windowExists,
                                    const std::function<bool(std::string_view)>& webViewExists) {
  if (!is_valid_window_label(label))
    return make_error(
        "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
  // An empty callback skips its check. Windows are checked before webviews, so a label used by
  // both reports the window.
  if (windowExists && windowExists(label))
    return make_error("a window with label `" + std::string(label) + "` already exists");
  if (webViewExists && webViewExists(label))
    return make_error("a webview with label `" + std::string(label) + "` already exists");
  return {};
}

}  // namespace deskshell
