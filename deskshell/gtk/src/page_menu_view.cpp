#include "page_menu_view.hpp"

#include <algorithm>
#include <functional>

#include "image_pixbuf.hpp"
#include "shell_impl.hpp"

namespace deskshell::gtk {
namespace {

using json = nlohmann::json;

struct Activation {
  Shell* shell;
  std::weak_ptr<MenuNode> node;
  std::string owner;
};

void on_activate(GSimpleAction* action, GVariant*, gpointer data) noexcept {
  auto* a = static_cast<Activation*>(data);
  auto node = a->node.lock();
  if (!node) return;
  if (node->node_kind() == MenuNodeKind::Check) {
    node->checked = !node->checked;
    g_simple_action_set_state(action, g_variant_new_boolean(node->checked));
  }
  a->shell->emit_to_listeners("menu-event", json{{"id", node->id()}}, &a->owner);
}

// Where the actions of one shown menu go: the application's map ("app.")
// for the menubar, a group of the popup's own ("page.") for popups.
struct ActionSink {
  GActionMap* map;
  std::string prefix;  // "app." or "page."
  std::string namePrefix;
  std::function<void(const std::string& name, const MenuNode&)> added;
};

std::string add_action(ActionSink& sink, Shell& shell, const std::shared_ptr<MenuNode>& node,
                       const std::string& owner) {
  const std::string name = sink.namePrefix + std::to_string(node->serial());
  GSimpleAction* action = node->node_kind() == MenuNodeKind::Check
                              ? g_simple_action_new_stateful(name.c_str(), nullptr,
                                                             g_variant_new_boolean(node->checked))
                              : g_simple_action_new(name.c_str(), nullptr);
  g_simple_action_set_enabled(action, node->enabled);
  g_signal_connect_data(
      action, "activate", G_CALLBACK(on_activate), new Activation{&shell, node, owner},
      [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags(0));
  g_action_map_add_action(sink.map, G_ACTION(action));
  g_object_unref(action);
  if (sink.added) sink.added(name, *node);
  return sink.prefix + name;
}

GMenu* build_menu(const MenuNode& container, ActionSink& sink, Shell& shell,
                  const std::string& owner, std::size_t depth) {
  GMenu* menu = g_menu_new();
  GMenu* section = g_menu_new();
  auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const auto& node : container.children()) {
    const MenuNodeKind kind = node->node_kind();
    if (kind == MenuNodeKind::Separator ||
        (kind == MenuNodeKind::Predefined && node->role == MenuRole::Separator)) {
      flush();
      continue;
    }
    const std::string label = gtk_mnemonic_label(node->text);
    GMenuItem* item = nullptr;
    if (kind == MenuNodeKind::Submenu) {
      if (depth >= kMaxMenuDepth) continue;
      GMenu* sub = build_menu(*node, sink, shell, owner, depth + 1);
      item = g_menu_item_new_submenu(label.c_str(), G_MENU_MODEL(sub));
      g_object_unref(sub);
    } else if (kind == MenuNodeKind::Predefined) {
      const char* action = default_action_for(node->role);
      if (!action) continue;  // no Linux counterpart
      item = g_menu_item_new(label.c_str(), (std::string("app.") + action).c_str());
    } else {
      item = g_menu_item_new(label.c_str(), add_action(sink, shell, node, owner).c_str());
    }
    const std::string accel = gtk_accelerator(node->accelerator);
    if (!accel.empty()) g_menu_item_set_attribute(item, "accel", "s", accel.c_str());
    if (node->icon) {
      auto pixbuf = pixbuf_from_image(*node->icon);
      if (pixbuf) g_menu_item_set_icon(item, G_ICON(pixbuf.get()));
    }
    g_menu_append_item(section, item);
    g_object_unref(item);
  }
  flush();
  g_object_unref(section);
  return menu;
}

}  // namespace

PageMenuView::PageMenuView(Shell& shell) : shell_(shell) {}
PageMenuView::~PageMenuView() = default;

void PageMenuView::set_app_menu(std::shared_ptr<MenuNode> menu, std::string owner) {
  appMenu_ = std::move(menu);
  appMenuOwner_ = std::move(owner);
  refresh();
}

void PageMenuView::refresh() {
  if (!appMenu_) return;
  GtkApplication* app = shell_.application();
  const char* none[] = {nullptr};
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
                    if (!key) return;
                    const char* accels[] = {accel.c_str(), nullptr};
                    gtk_application_set_accels_for_action(app, ("app." + name).c_str(), accels);
                  }};
  GMenu* bar = build_menu(*appMenu_, sink, shell_, appMenuOwner_, 0);
  gtk_application_set_menubar(app, G_MENU_MODEL(bar));
  g_object_unref(bar);
}

void PageMenuView::popup(std::shared_ptr<MenuNode> menu, std::string owner, GtkWindow* window) {
  GSimpleActionGroup* group = g_simple_action_group_new();
  ActionSink sink{G_ACTION_MAP(group), "page.", "item-", nullptr};
  GMenu* model = build_menu(*menu, sink, shell_, owner, 0);
  GtkWidget* popup = gtk_menu_new_from_model(G_MENU_MODEL(model));
  g_object_unref(model);
  gtk_widget_insert_action_group(popup, "page", G_ACTION_GROUP(group));
  g_object_unref(group);
  if (window) gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(window), nullptr);
  // Items activate after the menu is deactivated: destroy it only once the
  // main loop is idle again.
  g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) noexcept {
                     g_idle_add(
                         [](gpointer w) noexcept -> gboolean {
                           gtk_widget_destroy(GTK_WIDGET(w));
                           return G_SOURCE_REMOVE;
                         },
                         shell);
                   }),
                   nullptr);
  // Page calls and tray clicks bring no GDK event to anchor the menu to, so
  // it is placed at the pointer's position over the window instead.
  GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  GdkSeat* seat = gdk ? gdk_display_get_default_seat(gdk_window_get_display(gdk)) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (gdk && pointer) {
    GdkRectangle at{0, 0, 1, 1};
    gdk_window_get_device_position(gdk, pointer, &at.x, &at.y, nullptr);
    at.x = std::clamp(at.x, 0, std::max(0, gdk_window_get_width(gdk) - 1));
    at.y = std::clamp(at.y, 0, std::max(0, gdk_window_get_height(gdk) - 1));
    gtk_menu_popup_at_rect(GTK_MENU(popup), gdk, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
  }
}

void PageMenuView::set_window_menu(const std::string& windowLabel, std::shared_ptr<MenuNode> menu) {
  windowMenus_[windowLabel] = std::move(menu);
}

}  // namespace deskshell::gtk
