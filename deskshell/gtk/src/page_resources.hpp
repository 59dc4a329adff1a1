#pragma once
// Native objects pages hold by id (pictures, menus and their items, tray
// icons), keyed by the creating web view's label, with the views that show
// the menus and trays. What a page held goes with its web view.
#include <gtk/gtk.h>

#include <deskshell/resource_table.hpp>
#include <string>

#include "event_listeners.hpp"
#include "page_menu_view.hpp"
#include "page_trays.hpp"
#include "resource_args.hpp"
#include "window_registry.hpp"

namespace deskshell::gtk {

class PageResources {
 public:
  // `reservedTrayId` is the id of the tray the application's settings make.
  PageResources(GtkApplication* app, const EventListeners& listeners, const WindowRegistry& windows,
                std::string reservedTrayId)
      : menus_(app, listeners), trays_(table_, windows, menus_, std::move(reservedTrayId)) {}
  PageResources(const PageResources&) = delete;
  PageResources& operator=(const PageResources&) = delete;

  ResourceTable& table() { return table_; }
  PageMenuView& menus() { return menus_; }
  PageTrays& trays() { return trays_; }

  // A web view went, moved on to another document or lost its web process:
  // what its page held goes with it.
  void forget_owner(const std::string& label) { table_.clear_owner(label); }
  // The shell is ending: tray icons leave the bus, then every object goes.
  void clear() {
    trays_.clear();
    table_.clear();
  }

 private:
  ResourceTable table_;
  PageMenuView menus_;
  PageTrays trays_;
};

}  // namespace deskshell::gtk
