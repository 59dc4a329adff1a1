#pragma once
#include <deskshell/gtk/shell.hpp>
#include <optional>
#include <string>

namespace zorva {

// The setup hook: creates the window `main` and its web view from the first
// window entry and attaches the voice overlay, after `testScript` when given.
deskshell::Result<void> setup_main_window(deskshell::gtk::App& app,
                                          const std::optional<std::string>& testScript);

}  // namespace zorva
