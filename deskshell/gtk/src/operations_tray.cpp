// The tray module: page-made tray icons, each a StatusNotifierItem of its
// own. A tray belongs to the web view that created it; its id (the page's
// name for it, unique in the process) reaches only that web view's trays.
// The tray made from the application's settings is the shell's, not a
// page's, and is not reachable here.
//
// On Linux: the template flag has no meaning (pictures are shown in their
// own colours) and is only kept; no temporary icon files are ever written,
// so the temporary directory is accepted and ignored; a tray menu opens as
// a popup when the host asks for the item's context menu (or on a primary
// click when so set), rather than being exported over com.canonical.dbusmenu;
// hiding sets the item's status to Passive.
#include <deskshell/page_menu.hpp>
#include <deskshell/window_label.hpp>

#include "page_menu_view.hpp"
#include "page_resources.hpp"
#include "tray.hpp"

namespace deskshell::gtk {
namespace {

using json = nlohmann::json;

constexpr std::size_t kMaxTraysPerPage = 32;
constexpr std::size_t kMaxTrayText = 4096;

struct PageTray {
  std::string owner;
  std::unique_ptr<Tray> tray;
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
  explicit PageTrays(Shell& shell) : shell_(shell) {}

  Result<std::shared_ptr<PageTray>> tray_arg(const Invocation& call, const PageArgs& args) {
    auto handle = resource_arg<TrayHandle>(shell_, call, args);
    if (!handle) return handle.error();
    auto tray = (*handle)->tray.lock();
    if (!tray) return make_error(args.operation() + ": the tray icon was removed");
    return tray;
  }

  std::shared_ptr<PageTray> by_id(const std::string& owner, const std::string& id) {
    auto it = trays_.find(id);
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
      options.id = "tray-" + std::to_string(++serial_);
    }
    if (trays_.count(options.id) || options.id == reservedId())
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
      auto image = resource_arg<ImageResource>(shell_, call, args, "icon");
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
    const std::string id = options.id;
    auto created = Tray::create(std::move(options));
    if (!created) return make_error("tray.new: " + created.error().message);
    tray->tray = std::move(created).value();
    auto rid = store_resource(shell_, call, std::make_shared<TrayHandle>(tray));
    if (!rid) return rid.error();  // the new icon goes away with `tray`
    trays_[id] = tray;
    set_menu(tray, menu);
    return json{{"rid", *rid}, {"id", id}};
  }

  Result<std::shared_ptr<MenuNode>> menu_arg(const Invocation& call, const PageArgs& args) {
    auto menu = resource_arg<MenuNode>(shell_, call, args, "menu");
    if (!menu) return menu.error();
    if (!(*menu)->is_container()) return args.error("menu", "must be a menu or submenu");
    return menu;
  }

  void set_menu(const std::shared_ptr<PageTray>& tray, std::shared_ptr<MenuNode> menu) {
    tray->menu = std::move(menu);
    if (!tray->menu) {
      tray->tray->set_menu_opener(nullptr, false);
      return;
    }
    Shell* shell = &shell_;
    std::weak_ptr<PageTray> weak = tray;
    tray->tray->set_menu_opener(
        [shell, weak](int, int) {
          auto t = weak.lock();
          if (!t || !t->menu) return;
          WindowEntry* window = shell->window_by_label(t->owner);
          page_menu_view(*shell).popup(t->menu, t->owner, window ? window->window : nullptr);
        },
        tray->menuOnPrimaryClick);
  }

  Result<void> remove(const std::string& owner, const std::string& id) {
    auto tray = by_id(owner, id);
    if (!tray) return make_error("tray.remove_by_id: no tray icon with id " + id);
    trays_.erase(id);
    return {};
  }

  void clear() { trays_.clear(); }

 private:
  std::string reservedId() const {
    const auto& entry = shell_.context().config.trayEntry;
    return entry ? entry->trayId.value_or("main") : std::string();
  }

  Shell& shell_;
  unsigned serial_ = 0;
  std::map<std::string, std::shared_ptr<PageTray>> trays_;
};

using Handler = std::function<Result<json>(Invocation&, const PageArgs&, PageTray&)>;

}  // namespace

void add_tray_operations(Shell& shell, CommandRouter& router) {
  auto trays = std::make_shared<PageTrays>(shell);
  shell.add_shutdown_step([trays] { trays->clear(); });

  auto on_tray = [&router, trays](const char* name, Handler fn) {
    add_checked(router, name, [trays, fn = std::move(fn)](Invocation& call) -> Result<json> {
      auto args = PageArgs::of(call);
      if (!args) return args.error();
      auto tray = trays->tray_arg(call, *args);
      if (!tray) return tray.error();
      return fn(call, *args, **tray);
    });
  };

  add_checked(router, "tray.new", [trays](Invocation& call) -> Result<json> {
    auto args = PageArgs::of(call);
    if (!args) return args.error();
    return trays->create(call, *args);
  });
  add_checked(router, "tray.get_by_id", [&shell, trays](Invocation& call) -> Result<json> {
    auto args = PageArgs::of(call);
    if (!args) return args.error();
    auto id = args->text("id", 256);
    if (!id) return id.error();
    auto tray = trays->by_id(owner_of(call), *id);
    if (!tray) return json(nullptr);
    auto handle = std::make_shared<TrayHandle>(tray);
    auto rid = store_resource(shell, call, handle);
    if (!rid) return rid.error();
    return json{{"rid", *rid}, {"id", *id}};
  });
  add_checked(router, "tray.remove_by_id", [trays](Invocation& call) -> Result<json> {
    auto args = PageArgs::of(call);
    if (!args) return args.error();
    auto id = args->text("id", 256);
    if (!id) return id.error();
    if (auto removed = trays->remove(owner_of(call), *id); !removed) return removed.error();
    return json(nullptr);
  });

  auto set_icon = [&shell](Invocation& call, const PageArgs& args, PageTray& t) -> Result<void> {
    if (!args.has("icon")) {
      t.icon.reset();
      t.tray->set_icon(std::nullopt);
      return {};
    }
    auto image = resource_arg<ImageResource>(shell, call, args, "icon");
    if (!image) return image.error();
    t.icon = *image;
    t.tray->set_icon((*image)->view());
    return {};
  };
  on_tray("tray.set_icon",
          [set_icon](Invocation& call, const PageArgs& args, PageTray& t) -> Result<json> {
            if (auto done = set_icon(call, args, t); !done) return done.error();
            return json(nullptr);
          });
  on_tray("tray.set_icon_with_template",
          [set_icon](Invocation& call, const PageArgs& args, PageTray& t) -> Result<json> {
            auto flag = args.flag("asTemplate");
            if (!flag) return flag.error();
            if (auto done = set_icon(call, args, t); !done) return done.error();
            t.iconAsTemplate = *flag;
            return json(nullptr);
          });
  on_tray("tray.set_icon_as_template",
          [](Invocation&, const PageArgs& args, PageTray& t) -> Result<json> {
            auto flag = args.flag("asTemplate");
            if (!flag) return flag.error();
            t.iconAsTemplate = *flag;
            return json(nullptr);
          });
  on_tray("tray.set_menu",
          [trays](Invocation& call, const PageArgs& args, PageTray& t) -> Result<json> {
            std::shared_ptr<MenuNode> menu;
            if (args.has("menu")) {
              auto m = trays->menu_arg(call, args);
              if (!m) return m.error();
              menu = *m;
            }
            auto self = trays->by_id(t.owner, t.tray->id());
            if (self) trays->set_menu(self, menu);
            return json(nullptr);
          });
  on_tray("tray.set_menu_on_primary_click",
          [trays](Invocation&, const PageArgs& args, PageTray& t) -> Result<json> {
            auto flag = args.flag("onPrimary");
            if (!flag) return flag.error();
            t.menuOnPrimaryClick = *flag;
            if (auto self = trays->by_id(t.owner, t.tray->id())) trays->set_menu(self, self->menu);
            return json(nullptr);
          });
  on_tray("tray.set_temp_dir_path",
          [](Invocation&, const PageArgs& args, PageTray&) -> Result<json> {
            if (args.has("path")) {
              auto path = args.text("path", 4096);
              if (!path) return path.error();
            }
            return json(nullptr);
          });
  on_tray("tray.set_title", [](Invocation&, const PageArgs& args, PageTray& t) -> Result<json> {
    std::string title;
    if (args.has("title")) {
      auto text = args.text("title", kMaxTrayText);
      if (!text) return text.error();
      title = *text;
    }
    t.tray->set_title(std::move(title));
    return json(nullptr);
  });
  on_tray("tray.set_tooltip", [](Invocation&, const PageArgs& args, PageTray& t) -> Result<json> {
    std::string tooltip;
    if (args.has("tooltip")) {
      auto text = args.text("tooltip", kMaxTrayText);
      if (!text) return text.error();
      tooltip = *text;
    }
    t.tray->set_tooltip(std::move(tooltip));
    return json(nullptr);
  });
  on_tray("tray.set_visible", [](Invocation&, const PageArgs& args, PageTray& t) -> Result<json> {
    auto flag = args.flag("visible");
    if (!flag) return flag.error();
    t.visible = *flag;
    t.tray->set_status(*flag ? Tray::Status::Active : Tray::Status::Passive);
    return json(nullptr);
  });
}

}  // namespace deskshell::gtk
