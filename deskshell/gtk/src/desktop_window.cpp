// Everything a new shell window needs to behave on a desktop, connected in
// one place once the window holds its web view and before it is shown.
#include "window_features.hpp"

namespace deskshell::gtk {

void connect_desktop_behaviour(GtkApplication* app, GtkWindow* window, WebKitWebView* view,
                               const WindowSettings& s, const std::string& appId,
                               PageEventSink emit) {
  apply_frame(window, s);
  if (s.pageBackground) paint_window_background(window, *s.pageBackground);
  if (!s.systemFrame) connect_pointer_resize(window, view);
  connect_drops(window, view, s.fileDropHandling, std::move(emit));
  connect_context_menu_filter(view);
  connect_app_menu_key(app, window);
  announce_app_id(window, appId);
}

}  // namespace deskshell::gtk
