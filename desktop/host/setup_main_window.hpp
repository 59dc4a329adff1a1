#pragma once
#include <deskshell/gtk/shell.hpp>

namespace zorva {

// The setup hook: creates the window `main` and its web view from the first
// window entry and attaches the voice overlay.
deskshell::Result<void> setup_main_window(deskshell::gtk::App& app);

}  // namespace zorva
