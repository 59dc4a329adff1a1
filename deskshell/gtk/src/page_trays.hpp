/*
 * PageTrays maps each tray id to a shared PageTray, while the page only gets a TrayHandle in the
 * ResourceTable that points weakly at it. Erasing an entry from trays_ is what removes an icon,
 * after which the page's handle fails in tray_arg. create checks every argument before it makes
 * the Tray, stores the handle before it registers the id, and attaches the menu last. The menu
 * opener also holds the tray weakly and looks up the owner's window only when the icon is clicked.
 */
#pragma once
// Page-made tray icons, each a StatusNotifierItem of its own. A tray belongs
// to the web view that created it; its id (the page's name for it, unique in
// the process) reaches only that web view's trays.
#include <deskshell/image_resource.hpp>
#include <deskshell/page_args.hpp>
#include <deskshell/page_menu.hpp>
#include <deskshell/window_label.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "page_menu_view.hpp"
#include "resource_args.hpp"
#include "tray.hpp"
#include "window_registry.hpp"

namespace deskshell::gtk {

// Counted per owner in create, over every tray of the process.
constexpr std::size_t kMaxTraysPerPage = 32;
constexpr std::size_t kMaxTrayText = 4096;

struct PageTray {
  std::string owner;
  std::unique_ptr<Tray> tray;
  // Keeps the image resource alive for as long as the tray that was given its view.
  std::shared_ptr<ImageResource> icon;
  bool iconAsTemplate = false;
  std::shared_ptr<MenuNode> menu;
  bool menuOnPrimaryClick = true;
  bool visible = true;
};

// What the page holds: a handle, so closing the id leaves the icon up.
class TrayHandle final : public Resource {
 public:
  static constexpr std::string_view kKind = "tray icon";
  explicit TrayHandle(std::weak_ptr<PageTray> tray) : tray(std::move(tray)) {}
  std::string_view kind() const noexcept override { return kKind; }
  std::weak_ptr<PageTray> tray;
};

class PageTrays {
 public:
  using json = nlohmann::json;

  PageTrays(ResourceTable& table, const WindowRegistry& windows, PageMenuView& menus,
            std::string reservedId)
      : table_(table), windows_(windows), menus_(menus), reservedId_(std::move(reservedId)) {}
  PageTrays(const PageTrays&) = delete;
  PageTrays& operator=(const PageTrays&) = delete;

  // Fails in two ways: the handle itself is invalid, or the handle is valid but its tray has been
  // removed.
  Result<std::shared_ptr<PageTray>> tray_arg(const Invocation& call, const PageArgs& args) {
    auto handle = resource_arg<TrayHandle>(table_, call, args);
    if (!handle) return handle.error();
    auto tray = (*handle)->tray.lock();
    if (!tray) return make_error(args.operation() + ": the tray icon was removed");
    return tray;
  }

  std::shared_ptr<PageTray> by_id(const std::string& owner, const std::string& id) {
    auto it = trays_.find(id);
    // An id owned by another web view gives null, so one page cannot reach another page's tray.
    return it != trays_.end() && it->second->owner == owner ? it->second : nullptr;
  }

  Result<json> create(const Invocation& call, const PageArgs& args) {
    const std::string& owner = owner_of(call);
    std::size_t mine = 0;
    for (const auto& [id, t] : trays_) mine += t->owner == owner;
    if (mine >= kMaxTraysPerPage)
      return make_error("tray.new: too many tray icons: the limit is " +
                        std::to_string(kMaxTraysPerPage));
    auto tray = std::make_shared<PageTray>();
    tray->owner = owner;
    TrayOptions options;
    if (args.has("id")) {
      auto id = args.text("id", 256);
      if (!id) return id.error();
      if (id->empty() || !is_valid_window_label(*id))
        return args.error("id",
                          "must be non-empty and use only letters, digits, `-`, `/`, `:` and `_`");
      options.id = *id;
    } else {
      // serial_ goes up even when create fails later. If a page has already chosen "tray-3"
      // itself, the third automatic id collides and create fails with "is taken".
      options.id = "tray-" + std::to_string(++serial_);
    }
    // The id of the settings-made tray is refused even though it is not in trays_.
    if (trays_.count(options.id) || options.id == reservedId_)
      return args.error("id", "is taken: a tray icon with id " + options.id + " exists");
    if (args.has("title")) {
      auto title = args.text("title", kMaxTrayText);
      if (!title) return title.error();
      options.title = *title;
    }
    if (args.has("tooltip")) {
      auto tooltip = args.text("tooltip", kMaxTrayText);
      if (!tooltip) return tooltip.error();
      options.tooltip = *tooltip;
    }
    if (args.has("icon")) {
      auto image = resource_arg<ImageResource>(table_, call, args, "icon");
      if (!image) return image.error();
      tray->icon = *image;
      options.image = (*image)->view();
    }
    if (args.has("iconAsTemplate")) {
      auto flag = args.flag("iconAsTemplate");
      if (!flag) return flag.error();
      tray->iconAsTemplate = *flag;
    }
    if (args.has("menuOnPrimaryClick")) {
      auto flag = args.flag("menuOnPrimaryClick");
      if (!flag) return flag.error();
      tray->menuOnPrimaryClick = *flag;
    }
    std::shared_ptr<MenuNode> menu;
    if (args.has("menu")) {
      auto m = menu_arg(call, args);
      if (!m) return m.error();
      menu = *m;
    }
    // Copied before `options` is moved into Tray::create.
    const std::string id = options.id;
    auto created = Tray::create(std::move(options));
    if (!created) return make_error("tray.new: " + created.error().message);
    tray->tray = std::move(created).value();
    // The handle is stored before the tray enters trays_, so a failure here leaves nothing
    // registered.
    auto rid = store_resource(table_, call, std::make_shared<TrayHandle>(tray));
    if (!rid) return rid.error();  // the new icon goes away with `tray`
    trays_[id] = tray;
    set_menu(tray, menu);
    return json{{"rid", *rid}, {"id", id}};
  }

  Result<std::shared_ptr<MenuNode>> menu_arg(const Invocation& call, const PageArgs& args) {
    auto menu = resource_arg<MenuNode>(table_, call, args, "menu");
    if (!menu) return menu.error();
    if (!(*menu)->is_container()) return args.error("menu", "must be a menu or submenu");
    return menu;
  }

  // A null menu removes the opener. The opener captures raw pointers to the registry and the menu
  // view, so both must outlive the Tray. menuOnPrimaryClick is read only here, so changing it
  // takes effect only on the next call to set_menu.
  void set_menu(const std::shared_ptr<PageTray>& tray, std::shared_ptr<MenuNode> menu) {
    tray->menu = std::move(menu);
    if (!tray->menu) {
      tray->tray->set_menu_opener(nullptr, false);
      return;
    }
    const WindowRegistry* windows = &windows_;
    PageMenuView* menus = &menus_;
    std::weak_ptr<PageTray> weak = tray;
    tray->tray->set_menu_opener(
        [windows, menus, weak](int, int) {
          auto t = weak.lock();
          if (!t || !t->menu) return;
          // A null window lets popup fall back to opening at the pointer.
          WindowEntry* window = windows->find(t->owner);
          menus->popup(t->menu, t->owner, window ? window->window : nullptr);
        },
        tray->menuOnPrimaryClick);
  }

  Result<void> remove(const std::string& owner, const std::string& id) {
    auto tray = by_id(owner, id);
    if (!tray) return make_error("tray.remove_by_id: no tray icon with id " + id);
    // Erasing drops the map's reference, which removes the icon; the owner check in by_id comes
    // first.
    trays_.erase(id);
    return {};
  }

  void clear() { trays_.clear(); }

 private:
  ResourceTable& table_;
  const WindowRegistry& windows_;
  PageMenuView& menus_;
  std::string reservedId_;  // the id of the tray made from the application's settings
  // Only ever increases, giving automatic ids "tray-1", "tray-2" and so on.
  unsigned serial_ = 0;
  std::map<std::string, std::shared_ptr<PageTray>> trays_;
};

}  // namespace deskshell::gtk
