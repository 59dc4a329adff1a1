// The window module. Positions and sizes are in physical pixels (logical
// size times the scale factor), the same on every backend.
#include "shell_impl.hpp"
#include "window_features.hpp"

namespace deskshell::gtk {
namespace {

using json = nlohmann::json;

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

GdkWindowState state_of(GtkWindow* w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

GdkDevice* pointer_device(GtkWidget* widget) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// Registers an operation that needs the target window; answers "window not
// found" when the label names none.
void add(Shell& shell, CommandRouter& router, const char* name,
         std::function<void(WindowEntry&, Invocation&)> fn) {
  router.add_operation(name, [&shell, fn = std::move(fn)](Invocation& call, const Scopes&) {
    WindowEntry* entry = shell.window_for_call(call);
    if (!entry) {
      call.reply.reject("window not found");
      return;
    }
    fn(*entry, call);
  });
}

void add_flag(Shell& shell, CommandRouter& router, const char* name,
              std::function<bool(WindowEntry&)> fn) {
  add(shell, router, name,
      [fn = std::move(fn)](WindowEntry& e, Invocation& call) { call.reply.resolve(fn(e)); });
}

}  // namespace

void add_window_operations(Shell& shell, CommandRouter& router) {
  router.add_operation("window.get_all", [&shell](Invocation& call, const Scopes&) {
    json labels = json::array();
    for (const auto& [label, entry] : shell.windows()) labels.push_back(label);
    call.reply.resolve(labels);
  });
  add(shell, router, "window.inner_position", [](WindowEntry& e, Invocation& call) {
    int x = 0, y = 0;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window)))
      gdk_window_get_origin(gdk, &x, &y);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    call.reply.resolve({{"x", x * s}, {"y", y * s}});
  });
  add(shell, router, "window.outer_position", [](WindowEntry& e, Invocation& call) {
    GdkRectangle r{};
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window)))
      gdk_window_get_frame_extents(gdk, &r);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    call.reply.resolve({{"x", r.x * s}, {"y", r.y * s}});
  });
  add(shell, router, "window.inner_size", [](WindowEntry& e, Invocation& call) {
    int w = 0, h = 0;
    gtk_window_get_size(e.window, &w, &h);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    call.reply.resolve({{"width", w * s}, {"height", h * s}});
  });
  add(shell, router, "window.outer_size", [](WindowEntry& e, Invocation& call) {
    GdkRectangle r{};
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window)))
      gdk_window_get_frame_extents(gdk, &r);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    call.reply.resolve({{"width", r.width * s}, {"height", r.height * s}});
  });
  add(shell, router, "window.scale_factor", [](WindowEntry& e, Invocation& call) {
    call.reply.resolve(double(gtk_widget_get_scale_factor(GTK_WIDGET(e.window))));
  });
  add(shell, router, "window.theme", [](WindowEntry&, Invocation& call) {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    call.reply.resolve(dark ? "dark" : "light");
  });
  add(shell, router, "window.title", [](WindowEntry& e, Invocation& call) {
    const char* title = gtk_window_get_title(e.window);
    call.reply.resolve(title ? title : "");
  });
  add(shell, router, "window.cursor_position", [](WindowEntry& e, Invocation& call) {
    int x = 0, y = 0;
    if (GdkDevice* pointer = pointer_device(GTK_WIDGET(e.window)))
      gdk_device_get_position(pointer, nullptr, &x, &y);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    call.reply.resolve({{"x", x * s}, {"y", y * s}});
  });
  add(shell, router, "window.current_monitor", [](WindowEntry& e, Invocation& call) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window));
    call.reply.resolve(
        gdk ? monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk))
            : json(nullptr));
  });
  add(shell, router, "window.primary_monitor", [](WindowEntry& e, Invocation& call) {
    call.reply.resolve(monitor_json(
        gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(e.window)))));
  });
  add(shell, router, "window.available_monitors", [](WindowEntry& e, Invocation& call) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(e.window));
    json list = json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    call.reply.resolve(list);
  });
  add(shell, router, "window.monitor_from_point", [](WindowEntry& e, Invocation& call) {
    const auto* args = std::get_if<json>(&call.args);
    if (!args || !args->is_object() || !args->contains("x") || !args->contains("y") ||
        !(*args)["x"].is_number() || !(*args)["y"].is_number()) {
      call.reply.reject("monitor_from_point needs numbers x and y");
      return;
    }
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(e.window));
    const int x = int((*args)["x"].get<double>()), y = int((*args)["y"].get<double>());
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      GdkRectangle geo;
      gdk_monitor_get_geometry(m, &geo);
      const int s = gdk_monitor_get_scale_factor(m);
      if (x >= geo.x * s && x < (geo.x + geo.width) * s && y >= geo.y * s &&
          y < (geo.y + geo.height) * s) {
        call.reply.resolve(monitor_json(m));
        return;
      }
    }
    call.reply.resolve(nullptr);
  });
  add_flag(shell, router, "window.is_fullscreen",
           [](WindowEntry& e) { return (state_of(e.window) & GDK_WINDOW_STATE_FULLSCREEN) != 0; });
  add_flag(shell, router, "window.is_maximized",
           [](WindowEntry& e) { return gtk_window_is_maximized(e.window) != FALSE; });
  add_flag(shell, router, "window.is_minimized",
           [](WindowEntry& e) { return (state_of(e.window) & GDK_WINDOW_STATE_ICONIFIED) != 0; });
  add_flag(shell, router, "window.is_focused",
           [](WindowEntry& e) { return gtk_window_has_toplevel_focus(e.window) != FALSE; });
  add_flag(shell, router, "window.is_decorated",
           [](WindowEntry& e) { return gtk_window_get_decorated(e.window) != FALSE; });
  add_flag(shell, router, "window.is_resizable",
           [](WindowEntry& e) { return gtk_window_get_resizable(e.window) != FALSE; });
  add_flag(shell, router, "window.is_maximizable", [](WindowEntry& e) {
    return e.settings.canMaximize && gtk_window_get_resizable(e.window);
  });
  add_flag(shell, router, "window.is_minimizable",
           [](WindowEntry& e) { return e.settings.canMinimize; });
  add_flag(shell, router, "window.is_closable",
           [](WindowEntry& e) { return gtk_window_get_deletable(e.window) != FALSE; });
  add_flag(shell, router, "window.is_visible",
           [](WindowEntry& e) { return gtk_widget_get_visible(GTK_WIDGET(e.window)) != FALSE; });
  add_flag(shell, router, "window.is_enabled",
           [](WindowEntry& e) { return gtk_widget_get_sensitive(GTK_WIDGET(e.window)) != FALSE; });
  add_flag(shell, router, "window.is_always_on_top",
           [](WindowEntry& e) { return (state_of(e.window) & GDK_WINDOW_STATE_ABOVE) != 0; });

  add(shell, router, "window.toggle_maximize", [](WindowEntry& e, Invocation& call) {
    if (e.settings.canMaximize && gtk_window_get_resizable(e.window)) {
      if (gtk_window_is_maximized(e.window))
        gtk_window_unmaximize(e.window);
      else
        gtk_window_maximize(e.window);
    }
    call.reply.resolve(nullptr);
  });
  add(shell, router, "window.start_dragging", [](WindowEntry& e, Invocation& call) {
    GtkWidget* widget = GTK_WIDGET(e.window);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    GdkDevice* pointer = pointer_device(widget);
    if (!gdk) {
      call.reply.reject("the window is not on screen");
      return;
    }
    // A seat without a pointer (a headless compositor, a touch-only
    // session) holds no button: nothing to drag, as after a quick click.
    if (!pointer) {
      call.reply.resolve(nullptr);
      return;
    }
    // The page's press reaches us after a round trip; if the button is
    // already up (a quick click) a move now would glue the window to the
    // pointer.
    GdkModifierType mask{};
    gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &mask);
    if (mask & GDK_BUTTON1_MASK) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(e.window, 1, x, y, GDK_CURRENT_TIME);
    }
    call.reply.resolve(nullptr);
  });

  // The application menu as a popup at the pointer (a right click on the
  // page's title bar; the frameless window draws no menu bar).
  add(shell, router, "window.show_app_menu", [&shell](WindowEntry& e, Invocation& call) {
    popup_app_menu(shell.application(), e.window, true);
    call.reply.resolve(nullptr);
  });

  // Operations that change the window. The default permission sets never
  // admit them; they exist for applications that grant them.
  add(shell, router, "window.close", [](WindowEntry& e, Invocation& call) {
    call.reply.resolve(nullptr);
    if (e.settings.canClose) gtk_widget_destroy(GTK_WIDGET(e.window));
  });
  add(shell, router, "window.hide", [](WindowEntry& e, Invocation& call) {
    gtk_widget_hide(GTK_WIDGET(e.window));
    call.reply.resolve(nullptr);
  });
  add(shell, router, "window.show", [](WindowEntry& e, Invocation& call) {
    gtk_widget_show(GTK_WIDGET(e.window));
    call.reply.resolve(nullptr);
  });
  add(shell, router, "window.minimize", [](WindowEntry& e, Invocation& call) {
    if (e.settings.canMinimize) gtk_window_iconify(e.window);
    call.reply.resolve(nullptr);
  });
  add(shell, router, "window.maximize", [](WindowEntry& e, Invocation& call) {
    if (e.settings.canMaximize) gtk_window_maximize(e.window);
    call.reply.resolve(nullptr);
  });
  add(shell, router, "window.set_title", [](WindowEntry& e, Invocation& call) {
    const auto* args = std::get_if<json>(&call.args);
    if (!args || !args->is_object() || !args->contains("title") || !(*args)["title"].is_string()) {
      call.reply.reject("set_title needs a text title");
      return;
    }
    gtk_window_set_title(e.window, (*args)["title"].get_ref<const std::string&>().c_str());
    call.reply.resolve(nullptr);
  });
}

}  // namespace deskshell::gtk
