#pragma once
// The default application menu as a GMenu menubar. The frameless window does
// not draw it; desktops with a global menu show it, and the accelerators work
// everywhere. Edit items act on the focused web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deskshell/menu_model.hpp>
#include <string>

#include "window_registry.hpp"

namespace deskshell::gtk {

// Adds the menu's actions to `app` and sets it as the menubar.
void install_default_menu(GtkApplication* app, const WindowRegistry& windows,
                          const std::string& appName, const std::string& version);

// Ctrl+Z / Ctrl+Shift+Z for pages that leave them alone.
void connect_edit_keys(WebKitWebView* view);

// The application action behind a default-menu role ("copy"), or nullptr
// where Linux has none (Services, Hide Others).
const char* default_action_for(MenuRole role);

}  // namespace deskshell::gtk
