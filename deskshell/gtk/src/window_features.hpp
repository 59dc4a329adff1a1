#pragma once
// The pieces that make one frameless shell window behave on a desktop: each
// is connected once to a window and its web view when they are created.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deskshell/shell_config.hpp>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "deskshell/gtk/handles.hpp"

namespace deskshell::gtk {

using PageEventSink = std::function<void(std::string_view event, const nlohmann::json& payload)>;

// All of the below for a new window holding `view`, before it is shown
// (desktop_window.cpp). `appId` names the application to a Wayland
// compositor; `emit` delivers page events to this window's listeners.
void connect_desktop_behaviour(GtkApplication* app, GtkWindow* window, WebKitWebView* view,
                               const WindowSettings& settings, const std::string& appId,
                               PageEventSink emit);

// Edges and corners of the web view resize the window (window_resize.cpp).
void connect_pointer_resize(GtkWindow* window, WebKitWebView* view);

// Files and links dropped on the window never reach the engine (which would
// navigate to them). With `handleDrops` the shell reads them and tells the
// page through `emit` (event names and payloads in drop_payload.hpp); without
// it every drop is refused (drop_handling.cpp).
void connect_drops(GtkWindow* window, WebKitWebView* view, bool handleDrops, PageEventSink emit);

// The engine's context menu without navigation and reload items; editable
// fields get Undo and Redo (context_menu.cpp).
void connect_context_menu_filter(WebKitWebView* view);

// The application's menu (the current menubar model) as a popup over
// `window`: at the pointer, or under the window's top-left corner when
// opened from the keyboard. F10 on the window opens it (app_menu_popup.cpp).
void popup_app_menu(GtkApplication* app, GtkWindow* window, bool atPointer);
void connect_app_menu_key(GtkApplication* app, GtkWindow* window);

// Frame and identity (window_frame.cpp): without a system frame the window
// draws no title bar; where a compositor runs and `dropShadow` is on it keeps
// a shadow (client-side decoration with an empty, hidden title bar). The
// window's own background takes `background` until the page draws, and on
// Wayland the compositor learns `appId`.
void apply_frame(GtkWindow* window, const WindowSettings& settings);
void paint_window_background(GtkWindow* window, const Colour& background);
void announce_app_id(GtkWindow* window, std::string appId);

}  // namespace deskshell::gtk
