/*
 * Provides the application menu for the Linux shell. install_default_menu adds thirteen plain
 * "app." actions and sets a menubar built from the core's Linux default_menu model. action_for
 * maps each menu role to one of those action names, and build_submenu attaches accelerators. Every
 * action goes through on_action, which uses a MenuBinding that lives for the whole process. It
 * works on the active window's registry entry, and that window's settings decide whether close,
 * minimize and zoom run. connect_edit_keys adds Ctrl+Z and Ctrl+Shift+Z to a web view as a
 * fallback when the page leaves those keys alone.
 */
#include "default_menu.hpp"

#include "deskshell/gtk/handles.hpp"

namespace deskshell::gtk {
namespace {

// Holds what every action needs. `windows` is a reference, so the registry must outlive the
// application's actions. The name and version are copies used only by About.
struct MenuBinding {
  GtkApplication* app;
  const WindowRegistry& windows;
  std::string appName;
  std::string version;
};

// Maps the focused application window to its registry entry. Actions that need a window do nothing
// when this is null.
WindowEntry* active_entry(const MenuBinding& b) {
  return b.windows.of_toplevel(gtk_application_get_active_window(b.app));
}

// Reads the GDK window state, which does not exist before the window is realized, so an unrealized
// window counts as not fullscreen.
bool is_fullscreen(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}

void run_editing(const MenuBinding& b, const char* command) {
  if (WindowEntry* e = active_entry(b))
    webkit_web_view_execute_editing_command(e->webView, command);
}

// Dispatches on the action's name, which must match kActions and action_for. "hide" iconifies
// every toplevel rather than only the active one. close-window, minimize and zoom check the
// entry's canClose, canMinimize and canMaximize first. An unmatched name does nothing.
void on_action(GSimpleAction* action, GVariant*, MenuBinding* b) noexcept {
  const std::string name = g_action_get_name(G_ACTION(action));
  WindowEntry* entry = active_entry(*b);
  if (name == "about") {
    gtk_show_about_dialog(entry ? entry->window : nullptr, "program-name", b->appName.c_str(),
                          "version", b->version.c_str(), nullptr);
  } else if (name == "hide") {
    for (GtkWindow* w : b->windows.toplevels()) gtk_window_iconify(w);
  } else if (name == "quit") {
    g_application_quit(G_APPLICATION(b->app));
  } else if (name == "close-window") {
    if (entry && entry->settings.canClose) gtk_widget_destroy(GTK_WIDGET(entry->window));
  } else if (name == "undo") {
    run_editing(*b, WEBKIT_EDITING_COMMAND_UNDO);
  } else if (name == "redo") {
    run_editing(*b, WEBKIT_EDITING_COMMAND_REDO);
  } else if (name == "cut") {
    run_editing(*b, WEBKIT_EDITING_COMMAND_CUT);
  } else if (name == "copy") {
    run_editing(*b, WEBKIT_EDITING_COMMAND_COPY);
  } else if (name == "paste") {
    run_editing(*b, WEBKIT_EDITING_COMMAND_PASTE);
  } else if (name == "select-all") {
    run_editing(*b, WEBKIT_EDITING_COMMAND_SELECT_ALL);
  } else if (name == "toggle-fullscreen") {
    if (entry) {
      if (is_fullscreen(entry->window))
        gtk_window_unfullscreen(entry->window);
      else
        gtk_window_fullscreen(entry->window);
    }
  } else if (name == "minimize") {
    if (entry && entry->settings.canMinimize) gtk_window_iconify(entry->window);
  } else if (name == "zoom") {
    if (entry && entry->settings.canMaximize) {
      if (gtk_window_is_maximized(entry->window))
        gtk_window_unmaximize(entry->window);
      else
        gtk_window_maximize(entry->window);
    }
  }
}

// Returns nullptr for roles with no action here, and build_submenu then leaves those items out.
const char* action_for(MenuRole role) {
  switch (role) {
    case MenuRole::About:
      return "about";
    case MenuRole::Hide:
      return "hide";
    case MenuRole::Quit:
      return "quit";
    case MenuRole::CloseWindow:
      return "close-window";
    case MenuRole::Undo:
      return "undo";
    case MenuRole::Redo:
      return "redo";
    case MenuRole::Cut:
      return "cut";
    case MenuRole::Copy:
      return "copy";
    case MenuRole::Paste:
      return "paste";
    case MenuRole::SelectAll:
      return "select-all";
    case MenuRole::ToggleFullScreen:
      return "toggle-fullscreen";
    case MenuRole::Minimize:
      return "minimize";
    case MenuRole::Zoom:
      return "zoom";
    // Services and Hide Others have no Linux counterpart and never reach here.
    default:
      return nullptr;
  }
}

// Items between separators form one GMenu section.
GObjectRef<GMenu> build_submenu(const std::vector<MenuItem>& items, GtkApplication* app) {
  // Separators split the items into sections. flush only appends a section that has items, so
  // leading, trailing or repeated separators leave no empty section. For example, Undo, Separator,
  // Separator, Cut, Copy gives two sections: {Undo} and {Cut, Copy}.
  auto menu = GObjectRef<GMenu>::adopt(g_menu_new());
  auto section = GObjectRef<GMenu>::adopt(g_menu_new());
  auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
      g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    section = GObjectRef<GMenu>::adopt(g_menu_new());
  };
  for (const MenuItem& item : items) {
    if (item.role == MenuRole::Separator) {
      flush();
      continue;
    }
    const char* action = action_for(item.role);
    if (!action) continue;
    const std::string detailed = std::string("app.") + action;
    g_menu_append(section.get(), gtk_mnemonic_label(item.label).c_str(), detailed.c_str());
    // An empty translation means the item has no shortcut. Accelerators are set per action, so a
    // later item with the same action replaces the earlier item's keys.
    const std::string accel = gtk_accelerator(item.accelerator);
    if (!accel.empty()) {
      const char* accels[] = {accel.c_str(), nullptr};
      gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
    }
  }
  // Appends the last section, which no separator follows.
  flush();
  return menu;
}

gboolean on_undo_keys(GtkWidget* widget, GdkEventKey* event, gpointer) noexcept {
  // Connected after the web view's own handler: it only sees keys the page
  // left alone, so a page that handles Ctrl+Z itself wins.
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  const guint key = gdk_keyval_to_lower(event->keyval);
  // Lowercasing lets the shifted keyval Z match as well. The state was masked to the default
  // modifiers first, so locks such as Num Lock do not block the match.
  if (key != GDK_KEY_z) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  if (mods == GDK_CONTROL_MASK) {
    webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
    return TRUE;
  }
  if (mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) {
    webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

const char* default_action_for(MenuRole role) {
  return action_for(role);
}

void connect_edit_keys(WebKitWebView* view) {
  connect_signal(view, "key-press-event", on_undo_keys, G_CONNECT_AFTER);
}

void install_default_menu(GtkApplication* app, const WindowRegistry& windows,
                          const std::string& appName, const std::string& version) {
  // Lives as long as the application's actions, which is the process.
  auto* binding = new MenuBinding{app, windows, appName, version};
  // These names must match on_action's comparisons and action_for's results. Each one becomes
  // "app.<name>" in the menu.
  static const char* const kActions[] = {
      "about", "hide",  "quit",       "close-window",      "undo",     "redo", "cut",
      "copy",  "paste", "select-all", "toggle-fullscreen", "minimize", "zoom"};
  for (const char* name : kActions) {
    auto action = GObjectRef<GSimpleAction>::adopt(g_simple_action_new(name, nullptr));
    connect_signal(action.get(), "activate", on_action, binding);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
  }
  MenuModel model = default_menu(appName, MenuPlatform::Linux);
  auto bar = GObjectRef<GMenu>::adopt(g_menu_new());
  for (const MenuItem& sub : model.submenus) {
    // The Window and Help submenus have no system role on Linux: the window
    // list and help search are macOS features, so they stay plain submenus.
    auto menu = build_submenu(sub.children, app);
    g_menu_append_submenu(bar.get(), gtk_mnemonic_label(sub.label).c_str(),
                          G_MENU_MODEL(menu.get()));
  }
  // The frameless window shows no menubar. This model is also what popup_app_menu reads with
  // gtk_application_get_menubar, so it must be set before any popup opens.
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
}

}  // namespace deskshell::gtk
