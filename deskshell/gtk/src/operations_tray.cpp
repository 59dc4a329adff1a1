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

#include "page_resources.hpp"
#include "shell_impl.hpp"

namespace deskshell::gtk {
namespace {

using json = nlohmann::json;

using Handler = std::function<Result<json>(Invocation&, const PageArgs&, PageTray&)>;

}  // namespace

void add_tray_operations(CommandRouter& router, PageResources& pages) {
  PageTrays* trays = &pages.trays();
  ResourceTable& table = pages.table();

  auto on_tray = [&router, trays](const char* name, Handler fn) {
    router.add_checked(name, [trays, fn = std::move(fn)](Invocation& call) -> Result<json> {
      auto args = PageArgs::of(call);
      if (!args) return args.error();
      auto tray = trays->tray_arg(call, *args);
      if (!tray) return tray.error();
      return fn(call, *args, **tray);
    });
  };

  router.add_checked("tray.new", [trays](Invocation& call) -> Result<json> {
    auto args = PageArgs::of(call);
    if (!args) return args.error();
    return trays->create(call, *args);
  });
  router.add_checked("tray.get_by_id", [&table, trays](Invocation& call) -> Result<json> {
    auto args = PageArgs::of(call);
    if (!args) return args.error();
    auto id = args->text("id", 256);
    if (!id) return id.error();
    auto tray = trays->by_id(owner_of(call), *id);
    if (!tray) return json(nullptr);
    auto handle = std::make_shared<TrayHandle>(tray);
    auto rid = store_resource(table, call, handle);
    if (!rid) return rid.error();
    return json{{"rid", *rid}, {"id", *id}};
  });
  router.add_checked("tray.remove_by_id", [trays](Invocation& call) -> Result<json> {
    auto args = PageArgs::of(call);
    if (!args) return args.error();
    auto id = args->text("id", 256);
    if (!id) return id.error();
    if (auto removed = trays->remove(owner_of(call), *id); !removed) return removed.error();
    return json(nullptr);
  });

  auto set_icon = [&table](Invocation& call, const PageArgs& args, PageTray& t) -> Result<void> {
    if (!args.has("icon")) {
      t.icon.reset();
      t.tray->set_icon(std::nullopt);
      return {};
    }
    auto image = resource_arg<ImageResource>(table, call, args, "icon");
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
