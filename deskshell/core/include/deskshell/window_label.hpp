#pragma once
// Labels name windows and web views to the permission table and to page
// calls. The character set is fixed so labels are safe inside globs, script
// metadata and D-Bus object paths alike.
#include <functional>
#include <string_view>

#include "deskshell/result.hpp"

namespace deskshell {

bool is_valid_window_label(std::string_view label) noexcept;

// Checks a label before a window and its web view are created under it.
// `windowExists` / `webViewExists` ask the backend's tables.
Result<void> check_new_window_label(std::string_view label,
                                    const std::function<bool(std::string_view)>& windowExists,
                                    const std::function<bool(std::string_view)>& webViewExists);

}  // namespace deskshell
