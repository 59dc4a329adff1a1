#pragma once
// Shows page-built menus with GTK: as the application's menubar (a GMenu
// with actions in the application's action map, so their accelerators work
// in every window) or as a popup at the pointer. Activating an item sends
// the event "menu-event" with {id} to the listeners of the window whose page
// owns the menu; a check item flips its state first.
#include <gtk/gtk.h>

#include <deskshell/page_menu.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "event_listeners.hpp"

namespace deskshell::gtk {

class PageMenuView {
 public:
  PageMenuView(GtkApplication* app, const EventListeners& listeners)
      : app_(app), listeners_(listeners) {}
  ~PageMenuView();
  PageMenuView(const PageMenuView&) = delete;
  PageMenuView& operator=(const PageMenuView&) = delete;

  // Replaces the application's menubar with `menu` (items report to `owner`).
  void set_app_menu(std::shared_ptr<MenuNode> menu, std::string owner);
  // Rebuilds the menubar after a change to any page menu.
  void refresh();
  // Pops `menu` up at the pointer over `window`.
  void popup(std::shared_ptr<MenuNode> menu, std::string owner, GtkWindow* window);
  // The frameless windows draw no menubar: a window menu is kept for the
  // window (and for desktops that ask) but not shown.
  void set_window_menu(const std::string& windowLabel, std::shared_ptr<MenuNode> menu);

 private:
  GtkApplication* app_;
  const EventListeners& listeners_;
  std::shared_ptr<MenuNode> appMenu_;
  std::string appMenuOwner_;
  std::set<std::string> appActions_;  // names in the application's action map
  std::map<std::string, std::shared_ptr<MenuNode>> windowMenus_;
};

}  // namespace deskshell::gtk
