// The application menu without a menu bar: the frameless window draws none,
// so F10 and a right click on the page's title bar open the same menu model
// as a popup. Its items are the application's own actions ("app."), so About,
// Quit and the rest behave as from a menu bar.
#include <algorithm>

#include "window_features.hpp"

namespace deskshell::gtk {
namespace {

void destroy_when_idle(GtkMenuShell* menu, gpointer) noexcept {
  // Items activate after the menu is deactivated: destroy it only once the
  // main loop is idle again.
  g_idle_add(
      [](gpointer w) noexcept -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(w));
        return G_SOURCE_REMOVE;
      },
      menu);
}

gboolean on_key(GtkWidget* window, GdkEventKey* event, GtkApplication* app) noexcept {
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval != GDK_KEY_F10 || mods != 0) return FALSE;
  popup_app_menu(app, GTK_WINDOW(window), false);
  return TRUE;
}

}  // namespace

void popup_app_menu(GtkApplication* app, GtkWindow* window, bool atPointer) {
  GMenuModel* model = gtk_application_get_menubar(app);
  GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  if (!model || !gdk) return;
  GtkWidget* popup = gtk_menu_new_from_model(model);
  // Attached to the window so "app." actions resolve through it.
  gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(window), nullptr);
  connect_signal(popup, "deactivate", destroy_when_idle);

  GdkRectangle at{8, 8, 1, 1};
  if (atPointer) {
    // Page calls bring no GDK event to anchor to: place it at the pointer's
    // position over the window.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
    if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
      gdk_window_get_device_position(gdk, pointer, &at.x, &at.y, nullptr);
      at.x = std::clamp(at.x, 0, std::max(0, gdk_window_get_width(gdk) - 1));
      at.y = std::clamp(at.y, 0, std::max(0, gdk_window_get_height(gdk) - 1));
    }
  }
  gtk_menu_popup_at_rect(GTK_MENU(popup), gdk, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         nullptr);
  // From the keyboard the first entry is selected, as on a menu bar.
  if (!atPointer) gtk_menu_shell_select_first(GTK_MENU_SHELL(popup), TRUE);
}

void connect_app_menu_key(GtkApplication* app, GtkWindow* window) {
  // Before the window's own handler, which would pass F10 to the page.
  connect_signal(window, "key-press-event", on_key, app);
}

}  // namespace deskshell::gtk
