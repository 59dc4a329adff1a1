/*
 * Turns a MenuNode tree into GMenu models whose plain and check items are backed by GSimpleActions
 * made while building. build_menu walks the tree recursively, groups children into sections at
 * separators and hands each ordinary item to add_action, which names an action after the node's
 * serial, adds it to the sink's action map and connects its activate signal to on_activate.
 * refresh rebuilds the menubar into the application's action map after removing the actions and
 * accelerators of the previous build. popup builds into a fresh action group attached to a one-off
 * GtkMenu. Actions hold their nodes only weakly, so activating an action whose node is gone does
 * nothing.
 */
#include "page_menu_view.hpp"

#include <algorithm>
#include <functional>

#include "default_menu.hpp"
#include "image_pixbuf.hpp"

namespace deskshell::gtk {
namespace {

using json = nlohmann::json;

// Handler data for one action: the node is held weakly so the action does not keep it alive, and
// `listeners` is a raw pointer that has to outlive the action.
struct Activation {
  const EventListeners* listeners;
  std::weak_ptr<MenuNode> node;
  std::string owner;
};

void on_activate(GSimpleAction* action, GVariant*, Activation* a) noexcept {
  auto node = a->node.lock();
  if (!node) return;
  // The check state lives in the node as well as in the action, so the next rebuild of the menu
  // starts from the flipped value.
  if (node->node_kind() == MenuNodeKind::Check) {
    node->checked = !node->checked;
    g_simple_action_set_state(action, g_variant_new_boolean(node->checked));
  }
  a->listeners->emit("menu-event", json{{"id", node->id()}}, &a->owner);
}

// Where the actions of one shown menu go: the application's map ("app.")
// for the menubar, a group of the popup's own ("page.") for popups.
struct ActionSink {
  GActionMap* map;
  std::string prefix;  // "app." or "page."
  std::string namePrefix;
  std::function<void(const std::string& name, const MenuNode&)> added;
};

// Returns the detailed action name for the menu item: with namePrefix "page-item-" and serial 7
// the action is "page-item-7" and the item gets "app.page-item-7".
std::string add_action(ActionSink& sink, const EventListeners& listeners,
                       const std::shared_ptr<MenuNode>& node, const std::string& owner) {
  const std::string name = sink.namePrefix + std::to_string(node->serial());
  // Check items get a stateful action with a boolean state, which is what makes GTK draw them as
  // check items.
  auto action = GObjectRef<GSimpleAction>::adopt(
      node->node_kind() == MenuNodeKind::Check
          ? g_simple_action_new_stateful(name.c_str(), nullptr,
                                         g_variant_new_boolean(node->checked))
          : g_simple_action_new(name.c_str(), nullptr));
  g_simple_action_set_enabled(action.get(), node->enabled);
  connect_signal(action.get(), "activate", on_activate,
                 std::make_unique<Activation>(Activation{&listeners, node, owner}));
  g_action_map_add_action(sink.map, G_ACTION(action.get()));
  // The sink callback gets the bare name, without the "app." or "page." prefix.
  if (sink.added) sink.added(name, *node);
  return sink.prefix + name;
}

// Items collect in `section` until a separator, and flush appends the section only if it has
// items. Children [A, separator, separator, B] therefore give exactly two sections, {A} and {B},
// and leading or trailing separators give none.
GObjectRef<GMenu> build_menu(const MenuNode& container, ActionSink& sink,
                             const EventListeners& listeners, const std::string& owner,
                             std::size_t depth) {
  auto menu = GObjectRef<GMenu>::adopt(g_menu_new());
  auto section = GObjectRef<GMenu>::adopt(g_menu_new());
  auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
      g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    section = GObjectRef<GMenu>::adopt(g_menu_new());
  };
  for (const auto& node : container.children()) {
    const MenuNodeKind kind = node->node_kind();
    if (kind == MenuNodeKind::Separator ||
        (kind == MenuNodeKind::Predefined && node->role == MenuRole::Separator)) {
      flush();
      continue;
    }
    const std::string label = gtk_mnemonic_label(node->text);
    GObjectRef<GMenuItem> item;
    if (kind == MenuNodeKind::Submenu) {
      // A submenu at kMaxMenuDepth is dropped along with everything beneath it, which bounds the
      // recursion.
      if (depth >= kMaxMenuDepth) continue;
      auto sub = build_menu(*node, sink, listeners, owner, depth + 1);
      item = GObjectRef<GMenuItem>::adopt(
          g_menu_item_new_submenu(label.c_str(), G_MENU_MODEL(sub.get())));
    } else if (kind == MenuNodeKind::Predefined) {
      // Predefined roles point at existing "app." actions, so no action is created for them here.
      const char* action = default_action_for(node->role);
      if (!action) continue;  // no Linux counterpart
      item = GObjectRef<GMenuItem>::adopt(
          g_menu_item_new(label.c_str(), (std::string("app.") + action).c_str()));
    } else {
      item = GObjectRef<GMenuItem>::adopt(
          g_menu_item_new(label.c_str(), add_action(sink, listeners, node, owner).c_str()));
    }
    const std::string accel = gtk_accelerator(node->accelerator);
    // The "accel" attribute only shows the shortcut next to the item. For the menubar, the binding
    // itself is set in refresh's sink callback.
    if (!accel.empty()) g_menu_item_set_attribute(item.get(), "accel", "s", accel.c_str());
    if (node->icon) {
      auto pixbuf = pixbuf_from_image(*node->icon);
      if (pixbuf) g_menu_item_set_icon(item.get(), G_ICON(pixbuf.get()));
    }
    g_menu_append_item(section.get(), item.get());
  }
  flush();
  return menu;
}

// Connected to "deactivate". Destruction is put off to an idle callback because activation comes
// after deactivation, and the menu and its action group must still exist then.
void destroy_when_idle(GtkMenuShell* menu, gpointer) noexcept {
  g_idle_add(
      [](gpointer w) noexcept -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(w));
        return G_SOURCE_REMOVE;
      },
      menu);
}

}  // namespace

PageMenuView::~PageMenuView() = default;

void PageMenuView::set_app_menu(std::shared_ptr<MenuNode> menu, std::string owner) {
  appMenu_ = std::move(menu);
  appMenuOwner_ = std::move(owner);
  refresh();
}

void PageMenuView::refresh() {
  // Until set_app_menu has given a menu, refresh leaves the menubar as it is.
  if (!appMenu_) return;
  GtkApplication* app = app_;
  const char* none[] = {nullptr};
  // appActions_ records every action the previous build added, so rebuilding never leaves stale
  // actions or shortcuts in the application's map.
  for (const std::string& name : appActions_) {
    gtk_application_set_accels_for_action(app, ("app." + name).c_str(), none);
    g_action_map_remove_action(G_ACTION_MAP(app), name.c_str());
  }
  appActions_.clear();
  ActionSink sink{G_ACTION_MAP(app), "app.", "page-item-",
                  [&](const std::string& name, const MenuNode& node) {
                    appActions_.insert(name);
                    const std::string accel = gtk_accelerator(node.accelerator);
                    guint key = 0;
                    GdkModifierType mods{};
                    if (accel.empty()) return;
                    gtk_accelerator_parse(accel.c_str(), &key, &mods);
                    // A string that gtk_accelerator_parse cannot read leaves key at 0 and is not
                    // registered.
                    if (!key) return;
                    const char* accels[] = {accel.c_str(), nullptr};
                    gtk_application_set_accels_for_action(app, ("app." + name).c_str(), accels);
                  }};
  auto bar = build_menu(*appMenu_, sink, listeners_, appMenuOwner_, 0);
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
}

void PageMenuView::popup(std::shared_ptr<MenuNode> menu, std::string owner, GtkWindow* window) {
  // Each popup gets its own action group under the "page" prefix, so its action names cannot clash
  // with the menubar's "app." actions.
  auto group = GObjectRef<GSimpleActionGroup>::adopt(g_simple_action_group_new());
  ActionSink sink{G_ACTION_MAP(group.get()), "page.", "item-", nullptr};
  auto model = build_menu(*menu, sink, listeners_, owner, 0);
  GtkWidget* popup = gtk_menu_new_from_model(G_MENU_MODEL(model.get()));
  gtk_widget_insert_action_group(popup, "page", G_ACTION_GROUP(group.get()));
  if (window) gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(window), nullptr);
  // Items activate after the menu is deactivated: destroy it only once the
  // main loop is idle again.
  connect_signal(popup, "deactivate", destroy_when_idle);
  // Page calls and tray clicks bring no GDK event to anchor the menu to, so
  // it is placed at the pointer's position over the window instead.
  GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  GdkSeat* seat = gdk ? gdk_display_get_default_seat(gdk_window_get_display(gdk)) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (gdk && pointer) {
    GdkRectangle at{0, 0, 1, 1};
    gdk_window_get_device_position(gdk, pointer, &at.x, &at.y, nullptr);
    // Keeps the anchor inside the window when the pointer is outside it: with a width of 800, x =
    // 950 becomes 799 and x = -20 becomes 0.
    at.x = std::clamp(at.x, 0, std::max(0, gdk_window_get_width(gdk) - 1));
    at.y = std::clamp(at.y, 0, std::max(0, gdk_window_get_height(gdk) - 1));
    gtk_menu_popup_at_rect(GTK_MENU(popup), gdk, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
  } else {
    // With no window or no pointer device, the menu opens at the pointer without an anchor window.
    gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
  }
}

void PageMenuView::set_window_menu(const std::string& windowLabel, std::shared_ptr<MenuNode> menu) {
  // The menu is only stored; a second call for the same label replaces the first.
  windowMenus_[windowLabel] = std::move(menu);
}

}  // namespace deskshell::gtk
