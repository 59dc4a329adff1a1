// How a shell window meets the desktop: its frame (or the lack of one) and
// its shadow, the colour it shows before the page draws, and the
// application id a Wayland compositor uses to find the desktop entry and
// icon.
#include <cstdio>
#include <memory>

#include "window_features.hpp"
// After GTK's headers, which say which backends this GTK has.
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace deskshell::gtk {

namespace {

// Whether GTK can draw the window's shadow itself: it needs a compositor,
// and on X11 a window manager that takes the shadow margins into account
// (_GTK_FRAME_EXTENTS; mutter and KWin do). Elsewhere an X11 compositor
// (picom, xcompmgr -c) shadows undecorated windows on its own.
bool gtk_can_draw_shadow(GtkWindow* window) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (!gdk_screen_is_composited(screen)) return false;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_SCREEN(screen))
    return gdk_x11_screen_supports_net_wm_hint(screen,
                                               gdk_atom_intern_static_string("_GTK_FRAME_EXTENTS"));
#endif
  return true;
}

}  // namespace

void apply_frame(GtkWindow* window, const WindowSettings& s) {
  if (s.systemFrame) {
    gtk_window_set_decorated(window, TRUE);
    return;
  }
  // Where GTK can draw a shadow, client-side decoration with a title bar
  // that is never shown gives it, with GTK's resize border around the page;
  // elsewhere the window is simply undecorated.
  if (s.dropShadow && gtk_can_draw_shadow(window)) {
    GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_no_show_all(titlebar, TRUE);
    gtk_window_set_titlebar(window, titlebar);
    gtk_window_set_decorated(window, TRUE);
    return;
  }
  gtk_window_set_decorated(window, FALSE);
}

void paint_window_background(GtkWindow* window, const Colour& c) {
  // The web view already takes the colour (webkit_web_view_set_background_color);
  // this covers the window itself for the frames before the view is drawn.
  char css[128];
  std::snprintf(css, sizeof css,
                "window, window.background { background-color: rgba(%u,%u,%u,%.3f); }",
                unsigned(c.red), unsigned(c.green), unsigned(c.blue), c.alpha / 255.0);
  auto provider = GObjectRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

namespace {

void on_map(GtkWidget* widget, std::string* appId) noexcept {
#ifdef GDK_WINDOWING_WAYLAND
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk && GDK_IS_WAYLAND_WINDOW(gdk)) gdk_wayland_window_set_application_id(gdk, appId->c_str());
#else
  (void)widget, (void)appId;
#endif
}

}  // namespace

void announce_app_id(GtkWindow* window, std::string appId) {
  if (appId.empty()) return;
  // The toplevel's Wayland role exists once it is mapped. GTK would send the
  // program name; the compositor finds the desktop entry by this id. X11 has
  // no such id (WM_CLASS follows the program name).
  connect_signal(window, "map", on_map, std::make_unique<std::string>(std::move(appId)),
                 G_CONNECT_AFTER);
}

}  // namespace deskshell::gtk
