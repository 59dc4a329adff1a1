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

namespace deskshell::gtk {

class Shell;

class PageMenuView {
 public:
  explicit PageMenuView(Shell& shell);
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

  Shell& shell() { return shell_; }

 private:
  Shell& shell_;
  std::shared_ptr<MenuNode> appMenu_;
  std::string appMenuOwner_;
  std::set<std::string> appActions_;  // names in the application's action map
  std::map<std::string, std::shared_ptr<MenuNode>> windowMenus_;
};

// The shell's one menu view (operations_menu.cpp).
PageMenuView& page_menu_view(Shell& shell);

// The application action behind a default-menu role ("copy"), or nullptr
// where Linux has none (Services, Hide Others).
const char* default_action_for(MenuRole role);

}  // namespace deskshell::gtk
