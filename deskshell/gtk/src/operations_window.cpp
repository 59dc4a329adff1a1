// The window module. Positions and sizes are in physical pixels (logical
// size times the scale factor), the same on every backend.
#include <deskshell/page_args.hpp>

#include "shell_impl.hpp"
#include "window_features.hpp"

namespace deskshell::gtk {
namespace {

using json = nlohmann::json;

// Answers null for a null monitor. Geometry and work area are logical rectangles multiplied by the
// monitor's integer scale, so 1920x1080 at scale 2 is reported as 3840x2160. A missing model name
// becomes null.
json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle geo, work;
  gdk_monitor_get_geometry(monitor, &geo);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? json(model) : json(nullptr)},
          {"size", {{"width", geo.width * scale}, {"height", geo.height * scale}}},
          {"position", {{"x", geo.x * scale}, {"y", geo.y * scale}}},
          {"workArea",
           {{"position", {{"x", work.x * scale}, {"y", work.y * scale}}},
            {"size", {{"width", work.width * scale}, {"height", work.height * scale}}}}},
          {"scaleFactor", scale}};
}

// A window that is not yet realized has no GdkWindow and yields an empty state, so every state
// flag built on it reads false.
GdkWindowState state_of(GtkWindow* w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

// Yields null when the default seat is missing or has no pointer. Callers treat that as "no
// pointer to read".
GdkDevice* pointer_device(GtkWidget* widget) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

using WindowOperation = std::function<Result<json>(WindowEntry&, Invocation&)>;

// Registers an operation on the target window (the `label` argument or the
// caller's); answers "window not found" when the label names none.
void add(CommandRouter& router, const WindowRegistry& windows, const char* name,
         WindowOperation fn) {
  // A missing entry is answered with an error before the operation body runs.
  router.add_checked(name, [&windows, fn = std::move(fn)](Invocation& call) -> Result<json> {
    WindowEntry* entry = windows.for_call(call);
    if (!entry) return make_error("window not found");
    return fn(*entry, call);
  });
}

// Lets each yes/no query be written as a plain bool function of the entry.
void add_flag(CommandRouter& router, const WindowRegistry& windows, const char* name,
              std::function<bool(WindowEntry&)> fn) {
  add(router, windows, name,
      [fn = std::move(fn)](WindowEntry& e, Invocation&) -> Result<json> { return json(fn(e)); });
}

}  // namespace

void add_window_operations(CommandRouter& router, const WindowRegistry& windows) {
  router.add_checked("window.get_all", [&windows](Invocation&) -> Result<json> {
    json labels = json::array();
    for (const auto& [label, entry] : windows.all()) labels.push_back(label);
    return labels;
  });
  add(router, windows, "window.inner_position", [](WindowEntry& e, Invocation&) -> Result<json> {
    int x = 0, y = 0;
    // An unrealized window has no GdkWindow, so the origin stays 0,0.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window)))
      gdk_window_get_origin(gdk, &x, &y);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    return json{{"x", x * s}, {"y", y * s}};
  });
  add(router, windows, "window.outer_position", [](WindowEntry& e, Invocation&) -> Result<json> {
    GdkRectangle r{};
    // r is zero-initialized, so an unrealized window reports 0,0 here and a 0 by 0 size in
    // outer_size.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window)))
      gdk_window_get_frame_extents(gdk, &r);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    return json{{"x", r.x * s}, {"y", r.y * s}};
  });
  add(router, windows, "window.inner_size", [](WindowEntry& e, Invocation&) -> Result<json> {
    int w = 0, h = 0;
    // Read from the GtkWindow itself, so this works before the window is realized.
    gtk_window_get_size(e.window, &w, &h);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    return json{{"width", w * s}, {"height", h * s}};
  });
  add(router, windows, "window.outer_size", [](WindowEntry& e, Invocation&) -> Result<json> {
    GdkRectangle r{};
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window)))
      gdk_window_get_frame_extents(gdk, &r);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    return json{{"width", r.width * s}, {"height", r.height * s}};
  });
  add(router, windows, "window.scale_factor", [](WindowEntry& e, Invocation&) -> Result<json> {
    // The integer scale factor is sent as a double.
    return json(double(gtk_widget_get_scale_factor(GTK_WIDGET(e.window))));
  });
  add(router, windows, "window.theme", [](WindowEntry&, Invocation&) -> Result<json> {
    gboolean dark = FALSE;
    // Reads the process-wide GTK preference, not the target window, so every window gets the same
    // answer.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return json(dark ? "dark" : "light");
  });
  add(router, windows, "window.title", [](WindowEntry& e, Invocation&) -> Result<json> {
    const char* title = gtk_window_get_title(e.window);
    return json(title ? title : "");
  });
  add(router, windows, "window.cursor_position", [](WindowEntry& e, Invocation&) -> Result<json> {
    int x = 0, y = 0;
    // With no pointer device, the position stays 0,0. Otherwise it is the pointer's screen
    // position times the window's scale.
    if (GdkDevice* pointer = pointer_device(GTK_WIDGET(e.window)))
      gdk_device_get_position(pointer, nullptr, &x, &y);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    return json{{"x", x * s}, {"y", y * s}};
  });
  add(router, windows, "window.current_monitor", [](WindowEntry& e, Invocation&) -> Result<json> {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window));
    // Answers null while the window has no GdkWindow.
    return json(
        gdk ? monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk))
            : json(nullptr));
  });
  add(router, windows, "window.primary_monitor", [](WindowEntry& e, Invocation&) -> Result<json> {
    // A display without a primary monitor answers null through monitor_json.
    return json(monitor_json(
        gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(e.window)))));
  });
  add(router, windows, "window.available_monitors",
      [](WindowEntry& e, Invocation&) -> Result<json> {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(e.window));
        json list = json::array();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
          list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        return json(list);
      });
  // x and y are physical pixels. They are truncated to integers and tested against each monitor's
  // geometry scaled by that monitor's own factor, with the right and bottom edges excluded. A
  // monitor at 0,0 of 1920x1080 at scale 2 covers x from 0 to 3839. The first match wins; no match
  // answers null.
  add(router, windows, "window.monitor_from_point",
      [](WindowEntry& e, Invocation& call) -> Result<json> {
        auto args = PageArgs::of(call);
        const json* px = args ? args->number("x") : nullptr;
        const json* py = args ? args->number("y") : nullptr;
        if (!px || !py) return make_error("monitor_from_point needs numbers x and y");
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(e.window));
        const int x = int(px->get<double>()), y = int(py->get<double>());
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
          GdkMonitor* m = gdk_display_get_monitor(display, i);
          GdkRectangle geo;
          gdk_monitor_get_geometry(m, &geo);
          const int s = gdk_monitor_get_scale_factor(m);
          if (x >= geo.x * s && x < (geo.x + geo.width) * s && y >= geo.y * s &&
              y < (geo.y + geo.height) * s) {
            return json(monitor_json(m));
          }
        }
        return json(nullptr);
      });
  add_flag(router, windows, "window.is_fullscreen",
           [](WindowEntry& e) { return (state_of(e.window) & GDK_WINDOW_STATE_FULLSCREEN) != 0; });
  add_flag(router, windows, "window.is_maximized",
           [](WindowEntry& e) { return gtk_window_is_maximized(e.window) != FALSE; });
  add_flag(router, windows, "window.is_minimized",
           [](WindowEntry& e) { return (state_of(e.window) & GDK_WINDOW_STATE_ICONIFIED) != 0; });
  add_flag(router, windows, "window.is_focused",
           [](WindowEntry& e) { return gtk_window_has_toplevel_focus(e.window) != FALSE; });
  add_flag(router, windows, "window.is_decorated",
           [](WindowEntry& e) { return gtk_window_get_decorated(e.window) != FALSE; });
  add_flag(router, windows, "window.is_resizable",
           [](WindowEntry& e) { return gtk_window_get_resizable(e.window) != FALSE; });
  add_flag(router, windows, "window.is_maximizable", [](WindowEntry& e) {
    // Uses the same condition toggle_maximize checks, so the answer matches whether toggling will
    // act.
    return e.settings.canMaximize && gtk_window_get_resizable(e.window);
  });
  add_flag(router, windows, "window.is_minimizable",
           [](WindowEntry& e) { return e.settings.canMinimize; });
  add_flag(router, windows, "window.is_closable",
           [](WindowEntry& e) { return gtk_window_get_deletable(e.window) != FALSE; });
  add_flag(router, windows, "window.is_visible",
           [](WindowEntry& e) { return gtk_widget_get_visible(GTK_WIDGET(e.window)) != FALSE; });
  add_flag(router, windows, "window.is_enabled",
           [](WindowEntry& e) { return gtk_widget_get_sensitive(GTK_WIDGET(e.window)) != FALSE; });
  add_flag(router, windows, "window.is_always_on_top",
           [](WindowEntry& e) { return (state_of(e.window) & GDK_WINDOW_STATE_ABOVE) != 0; });

  add(router, windows, "window.toggle_maximize", [](WindowEntry& e, Invocation&) -> Result<json> {
    // When the window cannot be maximized, nothing changes and the call still succeeds with null.
    if (e.settings.canMaximize && gtk_window_get_resizable(e.window)) {
      if (gtk_window_is_maximized(e.window))
        gtk_window_unmaximize(e.window);
      else
        gtk_window_maximize(e.window);
    }
    return json(nullptr);
  });
  add(router, windows, "window.start_dragging", [](WindowEntry& e, Invocation&) -> Result<json> {
    GtkWidget* widget = GTK_WIDGET(e.window);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    GdkDevice* pointer = pointer_device(widget);
    // The window must be realized before it can be moved. The missing-pointer case below is
    // treated as a quick click, not an error.
    if (!gdk) return make_error("the window is not on screen");
    // A seat without a pointer (a headless compositor, a touch-only
    // session) holds no button: nothing to drag, as after a quick click.
    if (!pointer) return json(nullptr);
    // The page's press reaches us after a round trip; if the button is
    // already up (a quick click) a move now would glue the window to the
    // pointer.
    GdkModifierType mask{};
    // Only the modifier mask is read, to see whether the primary button is still held.
    gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &mask);
    if (mask & GDK_BUTTON1_MASK) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      // Starts a window-manager move with button 1 from the pointer's current screen position.
      gtk_window_begin_move_drag(e.window, 1, x, y, GDK_CURRENT_TIME);
    }
    return json(nullptr);
  });

  // The application menu as a popup at the pointer (a right click on the
  // page's title bar; the frameless window draws no menu bar).
  add(router, windows, "window.show_app_menu", [](WindowEntry& e, Invocation&) -> Result<json> {
    popup_app_menu(gtk_window_get_application(e.window), e.window, true);
    return json(nullptr);
  });

  // Operations that change the window. The default permission sets never
  // admit them; they exist for applications that grant them.
  add(router, windows, "window.close", [](WindowEntry& e, Invocation& call) -> Result<json> {
    call.reply.resolve(nullptr);  // answered while the page is still there
    // With canClose unset, the window stays open and the reply already sent above remains a
    // success.
    if (e.settings.canClose) gtk_widget_destroy(GTK_WIDGET(e.window));
    return json(nullptr);
  });
  add(router, windows, "window.hide", [](WindowEntry& e, Invocation&) -> Result<json> {
    // Unlike close, minimize and maximize, hide and show check none of the window's settings.
    gtk_widget_hide(GTK_WIDGET(e.window));
    return json(nullptr);
  });
  add(router, windows, "window.show", [](WindowEntry& e, Invocation&) -> Result<json> {
    gtk_widget_show(GTK_WIDGET(e.window));
    return json(nullptr);
  });
  add(router, windows, "window.minimize", [](WindowEntry& e, Invocation&) -> Result<json> {
    // Ignored without error when the settings forbid minimizing; maximize below behaves the same
    // way.
    if (e.settings.canMinimize) gtk_window_iconify(e.window);
    return json(nullptr);
  });
  add(router, windows, "window.maximize", [](WindowEntry& e, Invocation&) -> Result<json> {
    if (e.settings.canMaximize) gtk_window_maximize(e.window);
    return json(nullptr);
  });
  add(router, windows, "window.set_title", [](WindowEntry& e, Invocation& call) -> Result<json> {
    auto args = PageArgs::of(call);
    // The title must be a string; any other value or a missing argument is refused before the
    // window changes.
    const std::string* title = args ? args->string("title") : nullptr;
    if (!title) return make_error("set_title needs a text title");
    gtk_window_set_title(e.window, title->c_str());
    return json(nullptr);
  });
}

}  // namespace deskshell::gtk
