/*
 * Holds the shell's built-in page-callable operations as one compile-time table of module, full
 * command name and default grant set, plus a test that tells module calls from bare application
 * commands. The name field is the exact string a page sends, so an entry is found by comparing it
 * with Invocation::command. The grantSet field is the only thing a default permission set keys on:
 * entries carrying a set constant are admitted by that set, and entries with an empty set name are
 * left for grants written explicitly. The table is a constexpr array of string views into
 * literals, so it exists before any code runs and is never modified.
 */
#pragma once
// The page-callable operations of the shell's built-in modules, by full name
// ("<module>.<operation>"). One list serves the backend (which implements
// them) and the grant table (which admits them), so the two cannot drift.
//
// `readOnly` marks operations that only read or that create page-owned
// resources; the default grant sets admit exactly the operations listed with
// a set name below. Operations with an empty set name exist but are never
// granted by the default sets (they change the window or the web view).
#include <array>
#include <string_view>

namespace deskshell {

// Describes one operation. Every field points into a string literal, so copying it copies only
// pointers and lengths, and the type stays usable in a constexpr array.
struct OperationInfo {
  // The text before the first dot of name in every entry below, for example "window" for
  // "window.close"; keep the two in agreement when adding an entry.
  std::string_view module;
  // Includes the module prefix ("menu.set_text", not "set_text"), matching what the bridge passes
  // as the command.
  std::string_view name;      // full name
  // Either one of the sets constants below or the empty string; no constant is empty, so an empty
  // value cannot collide with a real set name.
  std::string_view grantSet;  // default permission set that admits it; "" = none
};

// Grant set names, in the spirit of "<module>:<what it allows>".
namespace sets {
// Reading application facts and registering application listeners are separate sets, so a default
// grant can expose the name and version without letting a page subscribe to application events.
inline constexpr std::string_view appRead = "app:read";
inline constexpr std::string_view appEvents = "app:events";
inline constexpr std::string_view events = "event:default";
inline constexpr std::string_view images = "image:default";
// One set covers all menu operations, including popup and installing a menu as the application,
// window or help menu.
inline constexpr std::string_view menus = "menu:default";
inline constexpr std::string_view paths = "path:default";
inline constexpr std::string_view resources = "resources:default";
inline constexpr std::string_view tray = "tray:default";
// Position, size and the list of web views only; the devtools toggle has its own set, and close,
// hide, show and zoom belong to no set.
inline constexpr std::string_view webviewRead = "webview:read";
inline constexpr std::string_view webviewDevtools = "webview:devtools";
inline constexpr std::string_view windowRead = "window:read";
// Admits window.toggle_maximize, window.start_dragging and window.show_app_menu; closing, hiding,
// showing, resizing, retitling and fullscreen entries carry no set and stay outside every default
// grant.
inline constexpr std::string_view windowDrag = "window:drag";
}  // namespace sets

inline constexpr std::array kOperations = {
    // application (8 granted)
    OperationInfo{"app", "app.name", sets::appRead},
    OperationInfo{"app", "app.version", sets::appRead},
    OperationInfo{"app", "app.identifier", sets::appRead},
    OperationInfo{"app", "app.shell_version", sets::appRead},
    OperationInfo{"app", "app.bundle_type", sets::appRead},
    OperationInfo{"app", "app.supports_multiple_windows", sets::appRead},
    OperationInfo{"app", "app.add_listener", sets::appEvents},
    OperationInfo{"app", "app.remove_listener", sets::appEvents},
    // events (4)
    OperationInfo{"event", "event.listen", sets::events},
    OperationInfo{"event", "event.unlisten", sets::events},
    OperationInfo{"event", "event.emit", sets::events},
    OperationInfo{"event", "event.emit_to", sets::events},
    // images (5)
    OperationInfo{"image", "image.new", sets::images},
    OperationInfo{"image", "image.from_bytes", sets::images},
    OperationInfo{"image", "image.from_path", sets::images},
    OperationInfo{"image", "image.rgba", sets::images},
    OperationInfo{"image", "image.size", sets::images},
    // menus (22)
    OperationInfo{"menu", "menu.new", sets::menus},
    OperationInfo{"menu", "menu.create_default", sets::menus},
    OperationInfo{"menu", "menu.append", sets::menus},
    OperationInfo{"menu", "menu.prepend", sets::menus},
    OperationInfo{"menu", "menu.insert", sets::menus},
    OperationInfo{"menu", "menu.remove", sets::menus},
    OperationInfo{"menu", "menu.remove_at", sets::menus},
    OperationInfo{"menu", "menu.items", sets::menus},
    OperationInfo{"menu", "menu.get", sets::menus},
    OperationInfo{"menu", "menu.popup", sets::menus},
    OperationInfo{"menu", "menu.set_as_app_menu", sets::menus},
    OperationInfo{"menu", "menu.set_as_window_menu", sets::menus},
    OperationInfo{"menu", "menu.set_as_windows_menu", sets::menus},
    OperationInfo{"menu", "menu.set_as_help_menu", sets::menus},
    OperationInfo{"menu", "menu.text", sets::menus},
    OperationInfo{"menu", "menu.set_text", sets::menus},
    OperationInfo{"menu", "menu.is_enabled", sets::menus},
    OperationInfo{"menu", "menu.set_enabled", sets::menus},
    OperationInfo{"menu", "menu.is_checked", sets::menus},
    OperationInfo{"menu", "menu.set_checked", sets::menus},
    OperationInfo{"menu", "menu.set_accelerator", sets::menus},
    OperationInfo{"menu", "menu.set_icon", sets::menus},
    // paths (8)
    OperationInfo{"path", "path.resolve_directory", sets::paths},
    OperationInfo{"path", "path.resolve", sets::paths},
    OperationInfo{"path", "path.normalize", sets::paths},
    OperationInfo{"path", "path.join", sets::paths},
    OperationInfo{"path", "path.dirname", sets::paths},
    OperationInfo{"path", "path.extname", sets::paths},
    OperationInfo{"path", "path.basename", sets::paths},
    OperationInfo{"path", "path.is_absolute", sets::paths},
    // resources (1)
    OperationInfo{"resources", "resources.close", sets::resources},
    // tray (12)
    OperationInfo{"tray", "tray.new", sets::tray},
    OperationInfo{"tray", "tray.get_by_id", sets::tray},
    OperationInfo{"tray", "tray.remove_by_id", sets::tray},
    OperationInfo{"tray", "tray.set_icon", sets::tray},
    OperationInfo{"tray", "tray.set_icon_with_template", sets::tray},
    OperationInfo{"tray", "tray.set_icon_as_template", sets::tray},
    OperationInfo{"tray", "tray.set_menu", sets::tray},
    OperationInfo{"tray", "tray.set_menu_on_primary_click", sets::tray},
    OperationInfo{"tray", "tray.set_temp_dir_path", sets::tray},
    OperationInfo{"tray", "tray.set_title", sets::tray},
    OperationInfo{"tray", "tray.set_tooltip", sets::tray},
    OperationInfo{"tray", "tray.set_visible", sets::tray},
    // web views (4 granted)
    OperationInfo{"webview", "webview.get_all", sets::webviewRead},
    OperationInfo{"webview", "webview.position", sets::webviewRead},
    OperationInfo{"webview", "webview.size", sets::webviewRead},
    OperationInfo{"webview", "webview.toggle_devtools", sets::webviewDevtools},
    OperationInfo{"webview", "webview.close", ""},
    OperationInfo{"webview", "webview.hide", ""},
    OperationInfo{"webview", "webview.show", ""},
    OperationInfo{"webview", "webview.set_zoom", ""},
    // windows (29 granted)
    OperationInfo{"window", "window.get_all", sets::windowRead},
    OperationInfo{"window", "window.inner_position", sets::windowRead},
    OperationInfo{"window", "window.outer_position", sets::windowRead},
    OperationInfo{"window", "window.inner_size", sets::windowRead},
    OperationInfo{"window", "window.outer_size", sets::windowRead},
    OperationInfo{"window", "window.scale_factor", sets::windowRead},
    OperationInfo{"window", "window.theme", sets::windowRead},
    OperationInfo{"window", "window.title", sets::windowRead},
    OperationInfo{"window", "window.cursor_position", sets::windowRead},
    OperationInfo{"window", "window.current_monitor", sets::windowRead},
    OperationInfo{"window", "window.primary_monitor", sets::windowRead},
    OperationInfo{"window", "window.available_monitors", sets::windowRead},
    OperationInfo{"window", "window.monitor_from_point", sets::windowRead},
    OperationInfo{"window", "window.is_fullscreen", sets::windowRead},
    OperationInfo{"window", "window.is_maximized", sets::windowRead},
    OperationInfo{"window", "window.is_minimized", sets::windowRead},
    OperationInfo{"window", "window.is_focused", sets::windowRead},
    OperationInfo{"window", "window.is_decorated", sets::windowRead},
    OperationInfo{"window", "window.is_resizable", sets::windowRead},
    OperationInfo{"window", "window.is_maximizable", sets::windowRead},
    OperationInfo{"window", "window.is_minimizable", sets::windowRead},
    OperationInfo{"window", "window.is_closable", sets::windowRead},
    OperationInfo{"window", "window.is_visible", sets::windowRead},
    OperationInfo{"window", "window.is_enabled", sets::windowRead},
    OperationInfo{"window", "window.is_always_on_top", sets::windowRead},
    OperationInfo{"window", "window.activity_name", sets::windowRead},
    OperationInfo{"window", "window.scene_identifier", sets::windowRead},
    OperationInfo{"window", "window.toggle_maximize", sets::windowDrag},
    OperationInfo{"window", "window.start_dragging", sets::windowDrag},
    OperationInfo{"window", "window.show_app_menu", sets::windowDrag},
    OperationInfo{"window", "window.close", ""},
    OperationInfo{"window", "window.hide", ""},
    OperationInfo{"window", "window.show", ""},
    OperationInfo{"window", "window.minimize", ""},
    OperationInfo{"window", "window.maximize", ""},
    OperationInfo{"window", "window.set_size", ""},
    OperationInfo{"window", "window.set_title", ""},
    OperationInfo{"window", "window.set_fullscreen", ""},
    // link opener
    OperationInfo{"opener", "opener.open_url", ""},
    // channel: the bridge fetching data a native channel buffered for the page
    OperationInfo{"channel", "channel.fetch", ""},
    // page print (the print replacement script asks for it; never granted)
    OperationInfo{"webview", "webview.print", ""},
};

// Bridge syntax for module calls: "<module>.<operation>". App commands have no dot.
inline constexpr bool is_module_call(std::string_view command) noexcept {
  // Any dot anywhere counts, not only a leading module prefix: "window.close" finds the dot at
  // index 6 and returns true, "greet" returns false, and "a.b.c" returns true. An empty string has
  // no dot and is treated as an application command.
  return command.find('.') != std::string_view::npos;
}

}  // namespace deskshell
