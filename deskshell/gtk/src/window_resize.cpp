// Pointer resizing of frameless windows: a thin band along the web view's
// edges shows resize cursors, and a press in it hands the resize to the
// window manager or compositor (gtk_window_begin_resize_drag works the same
// on X11 and Wayland). Presses anywhere else reach the page unchanged.
#include <deskshell/resize_zone.hpp>
#include <memory>

#include "window_features.hpp"

namespace deskshell::gtk {
namespace {

struct ResizeBinding {
  GtkWindow* window;
  // The page's own cursor while ours is shown, put back when the pointer
  // leaves the band (the engine only sets its cursor when it changes).
  GObjectRef<GdkCursor> pageCursor;
  ResizeEdge shown = ResizeEdge::None;
};

WindowResizeState resize_state(GtkWindow* window) {
  WindowResizeState state;
  state.resizable = gtk_window_get_resizable(window);
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
    const GdkWindowState s = gdk_window_get_state(gdk);
    state.maximized = s & GDK_WINDOW_STATE_MAXIMIZED;
    state.fullscreen = s & GDK_WINDOW_STATE_FULLSCREEN;
    state.tiled =
        s & (GDK_WINDOW_STATE_TILED | GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_BOTTOM_TILED |
             GDK_WINDOW_STATE_LEFT_TILED | GDK_WINDOW_STATE_RIGHT_TILED);
  }
  return state;
}

ResizeEdge edge_under(GtkWidget* view, GtkWindow* window, double x, double y) {
  return resize_edge_at(x, y, gtk_widget_get_allocated_width(view),
                        gtk_widget_get_allocated_height(view), resize_state(window));
}

void show_cursor(GtkWidget* view, ResizeBinding& b, ResizeEdge edge) {
  if (edge == b.shown) return;
  GdkWindow* gdk = gtk_widget_get_window(view);
  if (!gdk) return;
  if (b.shown == ResizeEdge::None)
    b.pageCursor = GObjectRef<GdkCursor>::retain(gdk_window_get_cursor(gdk));
  b.shown = edge;
  if (edge == ResizeEdge::None) {
    gdk_window_set_cursor(gdk, b.pageCursor.get());
    b.pageCursor = {};
    return;
  }
  const std::string name(resize_cursor_name(edge));
  auto cursor = GObjectRef<GdkCursor>::adopt(
      gdk_cursor_new_from_name(gdk_window_get_display(gdk), name.c_str()));
  gdk_window_set_cursor(gdk, cursor.get());
}

gboolean on_motion(GtkWidget* view, GdkEventMotion* event, ResizeBinding* b) noexcept {
  // While a button is held the press already went to the page (a text
  // selection that runs into the band stays a selection).
  if (event->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) return FALSE;
  const ResizeEdge edge = edge_under(view, b->window, event->x, event->y);
  show_cursor(view, *b, edge);
  // Inside the band the page does not see the pointer, so it cannot put its
  // own cursor over ours.
  return edge != ResizeEdge::None;
}

gboolean on_leave(GtkWidget* view, GdkEventCrossing*, ResizeBinding* b) noexcept {
  show_cursor(view, *b, ResizeEdge::None);
  return FALSE;
}

gboolean on_press(GtkWidget* view, GdkEventButton* event, ResizeBinding* b) noexcept {
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  const ResizeEdge edge = edge_under(view, b->window, event->x, event->y);
  if (edge == ResizeEdge::None) return FALSE;
  show_cursor(view, *b, ResizeEdge::None);
  gtk_window_begin_resize_drag(b->window, static_cast<GdkWindowEdge>(edge), int(event->button),
                               int(event->x_root), int(event->y_root), event->time);
  return TRUE;
}

}  // namespace

void connect_pointer_resize(GtkWindow* window, WebKitWebView* view) {
  static_assert(int(ResizeEdge::NorthWest) == GDK_WINDOW_EDGE_NORTH_WEST &&
                int(ResizeEdge::SouthEast) == GDK_WINDOW_EDGE_SOUTH_EAST);
  auto binding = std::make_unique<ResizeBinding>(window);
  ResizeBinding* b = binding.get();
  GtkWidget* widget = GTK_WIDGET(view);
  gtk_widget_add_events(widget,
                        GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_LEAVE_NOTIFY_MASK);
  // Connected before the engine's own handlers, which would hand the press
  // to the page.
  connect_signal(widget, "motion-notify-event", on_motion, b);
  connect_signal(widget, "leave-notify-event", on_leave, b);
  // The last connection owns the binding: it goes with the view.
  connect_signal(widget, "button-press-event", on_press, std::move(binding));
}

}  // namespace deskshell::gtk
