// The menu module. Menus and their items are resources of the page that
// made them; every item is described to the page as {rid, id, kind}, where
// `id` is the page's own name for it (reported by "menu-event").
//
// On Linux: set_as_app_menu replaces the application's menubar;
// set_as_window_menu is accepted and kept, but the frameless window draws no
// menubar; set_as_windows_menu and set_as_help_menu name macOS system menus
// and are accepted without effect once their argument is checked.
#include <deskshell/page_menu.hpp>

#include "page_resources.hpp"
#include "shell_impl.hpp"

namespace deskshell::gtk {

namespace {

using json = nlohmann::json;

// Asks id_for for the caller's resource id of this node, then reports it as {rid, id, kind}, the
// same shape menu.new returns. A failure from id_for is passed on unchanged.
Result<json> describe(PageResources& pages, const Invocation& call,
                      const std::shared_ptr<MenuNode>& node) {
  auto id = id_for(pages.table(), call, node);
  if (!id) return id.error();
  return json{{"rid", *id}, {"id", node->id()}, {"kind", node->kind()}};
}

// Items given as one resource id or a list of them.
Result<std::vector<std::shared_ptr<MenuNode>>> items_arg(PageResources& pages,
                                                         const Invocation& call,
                                                         const PageArgs& args) {
  // Takes either a single value or an array. A single value is wrapped into a one-element list, so
  // `items: 7` and `items: [7]` are handled the same way.
  const json* raw = args.raw("items");
  if (!raw) return args.error("items", "is missing: it must be a resource id or a list of them");
  std::vector<json> ids = raw->is_array() ? raw->get<std::vector<json>>() : std::vector<json>{*raw};
  // The count is capped before any lookup, so an oversized list is refused without resolving any
  // id. An empty array passes this check and yields an empty vector.
  if (ids.size() > kMaxMenuChildren) return args.error("items", "holds too many items");
  std::vector<std::shared_ptr<MenuNode>> out;
  for (const json& id : ids) {
    // Each id is rewrapped as its own {"items": id} object. This lets resource_arg, which reads a
    // named argument, check one id at a time, and its errors still name "items".
    json one = {{"items", id}};
    PageArgs single(args.operation(), &one);
    auto node = resource_arg<MenuNode>(pages.table(), call, single, "items");
    // The first id that fails to resolve aborts the whole call. No partial list is returned.
    if (!node) return node.error();
    out.push_back(std::move(node).value());
  }
  return out;
}

// Defaults to the "rid" argument. menu.remove passes "item" to resolve the child being removed.
Result<std::shared_ptr<MenuNode>> node_arg(PageResources& pages, const Invocation& call,
                                           const PageArgs& args, std::string_view name = "rid") {
  return resource_arg<MenuNode>(pages.table(), call, args, name);
}

// Resolves "rid" and accepts it only when the node can hold children. Other kinds are refused with
// a message naming the resource id and its actual kind.
Result<std::shared_ptr<MenuNode>> container_arg(PageResources& pages, const Invocation& call,
                                                const PageArgs& args) {
  auto node = node_arg(pages, call, args);
  if (!node) return node;
  // args.rid() is dereferenced here only after node_arg has already resolved "rid", so the
  // argument is present at this point.
  if (!(*node)->is_container())
    return make_error(args.operation() + ": resource " + std::to_string(*args.rid()) + " is a " +
                      std::string((*node)->kind()) + ", not a menu or submenu");
  return node;
}

// Builds "<operation>: resource <rid> is a <kind>, <wanted>". For example, wanted "not a submenu"
// ends the message with ", not a submenu". It always names the "rid" argument, which is the
// argument every caller checks.
Error kind_error(const PageArgs& args, const MenuNode& node, std::string_view wanted) {
  return make_error(args.operation() + ": resource " + std::to_string(*args.rid()) + " is a " +
                    std::string(node.kind()) + ", " + std::string(wanted));
}

using Handler = std::function<Result<json>(Invocation&, const PageArgs&)>;

// Parses the page arguments once for every menu operation. If parsing fails, the error is returned
// and the handler never runs.
void add(CommandRouter& router, const char* name, Handler fn) {
  router.add_checked(name, [fn = std::move(fn)](Invocation& call) -> Result<json> {
    auto args = PageArgs::of(call);
    if (!args) return args.error();
    return fn(call, *args);
  });
}

// Shared by append, prepend and insert. The container and every item are validated before any
// position is read, so a bad item fails the call with the menu untouched.
Result<json> insert_items(PageResources& pages, Invocation& call, const PageArgs& args,
                          std::optional<std::size_t> at) {
  auto menu = container_arg(pages, call, args);
  if (!menu) return menu.error();
  auto items = items_arg(pages, call, args);
  if (!items) return items.error();
  // Without an explicit position, items go at the end. For a menu with 3 children, append uses
  // position 3 and prepend passes 0.
  std::size_t position = at ? *at : (*menu)->children().size();
  // menu.insert reaches here with no position of its own. It reads "position", capped at
  // kMaxMenuChildren, and that value overrides the default. With 3 children and position 1, the
  // items land before the old second child.
  if (args.operation() == "menu.insert") {
    auto p = args.count("position", kMaxMenuChildren);
    if (!p) return p.error();
    position = std::size_t(*p);
  }
  // Whether the position fits the current child count is left to insert. Its error message is
  // prefixed with the operation name.
  if (auto done = (*menu)->insert(position, *items); !done)
    return make_error(args.operation() + ": " + done.error().message);
  // The displayed menus are refreshed only after a successful change, so they match the tree.
  pages.menus().refresh();
  return json(nullptr);
}

}  // namespace

// pages and windows are captured by reference, so both must outlive the router. appName is copied
// into each lambda that needs it.
void add_menu_operations(CommandRouter& router, PageResources& pages, const WindowRegistry& windows,
                         const std::string& appName) {
  add(router, "menu.new",
      [&pages, appName](Invocation& call, const PageArgs& args) -> Result<json> {
        auto node = menu_node_from_args(args, appName);
        if (!node) return node.error();
        // Optional items are placed at the front of the new node before it is stored. If any item
        // fails, the node is never stored and the page receives no rid for it.
        if (args.has("items")) {
          auto items = items_arg(pages, call, args);
          if (!items) return items.error();
          if (auto done = (*node)->insert(0, *items); !done)
            return make_error(args.operation() + ": " + done.error().message);
        }
        // Unlike describe, a freshly built node is registered here directly with store_resource.
        auto id = store_resource(pages.table(), call, *node);
        if (!id) return id.error();
        return json{{"rid", *id}, {"id", (*node)->id()}, {"kind", (*node)->kind()}};
      });
  add(router, "menu.create_default",
      [&pages, appName](Invocation& call, const PageArgs&) -> Result<json> {
        // Builds the default menu for the Linux platform and hands out a resource id for it like
        // any other page menu.
        auto menu = default_page_menu(default_menu(appName, MenuPlatform::Linux));
        return describe(pages, call, menu);
      });
  add(router, "menu.append", [&pages](Invocation& call, const PageArgs& args) {
    return insert_items(pages, call, args, std::nullopt);
  });
  add(router, "menu.prepend", [&pages](Invocation& call, const PageArgs& args) {
    return insert_items(pages, call, args, 0);
  });
  // Passes no position, like append. insert_items notices the operation name and reads "position"
  // itself.
  add(router, "menu.insert", [&pages](Invocation& call, const PageArgs& args) {
    return insert_items(pages, call, args, std::nullopt);
  });
  add(router, "menu.remove", [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
    auto menu = container_arg(pages, call, args);
    if (!menu) return menu.error();
    // The child to remove comes from the "item" argument, while "rid" names the container.
    auto item = node_arg(pages, call, args, "item");
    if (!item) return item.error();
    if (auto done = (*menu)->remove(item->get()); !done)
      return make_error(args.operation() + ": " + done.error().message);
    pages.menus().refresh();
    return json(nullptr);
  });
  // The position is capped at kMaxMenuChildren before remove_at checks it against the real child
  // count.
  add(router, "menu.remove_at", [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
    auto menu = container_arg(pages, call, args);
    if (!menu) return menu.error();
    auto position = args.count("position", kMaxMenuChildren);
    if (!position) return position.error();
    auto removed = (*menu)->remove_at(std::size_t(*position));
    if (!removed) return make_error(args.operation() + ": " + removed.error().message);
    pages.menus().refresh();
    // The removed node is described, and so given a resource id, so the page can still use or
    // reinsert it.
    return describe(pages, call, *removed);
  });
  // Lists the children in order. If describing any one child fails, the whole list fails.
  add(router, "menu.items", [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
    auto menu = container_arg(pages, call, args);
    if (!menu) return menu.error();
    json list = json::array();
    for (const auto& item : (*menu)->children()) {
      auto d = describe(pages, call, item);
      if (!d) return d.error();
      list.push_back(std::move(d).value());
    }
    return list;
  });
  // Looks a child up by the page's own id, capped at kMaxMenuId. When nothing matches, it answers
  // null rather than an error.
  add(router, "menu.get", [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
    auto menu = container_arg(pages, call, args);
    if (!menu) return menu.error();
    auto id = args.text("id", kMaxMenuId);
    if (!id) return id.error();
    auto found = (*menu)->find(*id);
    if (!found) return json(nullptr);
    return describe(pages, call, found);
  });
  add(router, "menu.popup",
      [&pages, &windows](Invocation& call, const PageArgs& args) -> Result<json> {
        auto menu = container_arg(pages, call, args);
        if (!menu) return menu.error();
        // The popup always goes to the caller's own window, taken from call.source, not to a label
        // argument.
        WindowEntry* window = windows.find(call.source.windowLabel);
        if (!window) return make_error("menu.popup: window not found");
        pages.menus().popup(*menu, owner_of(call), window->window);
        return json(nullptr);
      });
  add(router, "menu.set_as_app_menu",
      [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
        auto menu = container_arg(pages, call, args);
        if (!menu) return menu.error();
        // The owner is recorded with the menu, tying the application menubar to the calling page.
        pages.menus().set_app_menu(*menu, owner_of(call));
        return json(nullptr);
      });
  add(router, "menu.set_as_window_menu",
      [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
        auto menu = container_arg(pages, call, args);
        if (!menu) return menu.error();
        // Keyed by the caller's window label. The menu is kept, but nothing is drawn for it.
        pages.menus().set_window_menu(call.source.windowLabel, *menu);
        return json(nullptr);
      });
  // Both names share one handler that only checks its argument. It uses node_arg rather than
  // container_arg, so a top-level Menu is refused along with every other kind that is not a
  // Submenu.
  for (const char* name : {"menu.set_as_windows_menu", "menu.set_as_help_menu"}) {
    add(router, name, [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
      auto menu = node_arg(pages, call, args);
      if (!menu) return menu.error();
      if ((*menu)->node_kind() != MenuNodeKind::Submenu)
        return kind_error(args, **menu, "not a submenu");
      return json(nullptr);
    });
  }
  add(router, "menu.text", [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
    auto node = node_arg(pages, call, args);
    if (!node) return node.error();
    // Separators are the only kind refused. Every other kind returns its stored text.
    if ((*node)->node_kind() == MenuNodeKind::Separator)
      return kind_error(args, **node, "which has no text");
    return json((*node)->text);
  });
  add(router, "menu.set_text", [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
    auto node = node_arg(pages, call, args);
    if (!node) return node.error();
    // The kind is checked before the text argument, so a separator reports the kind error even
    // when "text" is also bad.
    if ((*node)->node_kind() == MenuNodeKind::Separator)
      return kind_error(args, **node, "which has no text");
    auto text = args.text("text", kMaxMenuText);
    if (!text) return text.error();
    (*node)->text = *text;
    pages.menus().refresh();
    return json(nullptr);
  });
  // Accepted for every node kind, separators included, as is set_enabled below.
  add(router, "menu.is_enabled", [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
    auto node = node_arg(pages, call, args);
    if (!node) return node.error();
    return json((*node)->enabled);
  });
  add(router, "menu.set_enabled", [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
    auto node = node_arg(pages, call, args);
    if (!node) return node.error();
    auto enabled = args.flag("enabled");
    if (!enabled) return enabled.error();
    (*node)->enabled = *enabled;
    pages.menus().refresh();
    return json(nullptr);
  });
  add(router, "menu.is_checked", [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
    auto node = node_arg(pages, call, args);
    if (!node) return node.error();
    // Only check items carry a checked state; other kinds are refused rather than answering false.
    if ((*node)->node_kind() != MenuNodeKind::Check)
      return kind_error(args, **node, "not a check menu item");
    return json((*node)->checked);
  });
  add(router, "menu.set_checked", [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
    auto node = node_arg(pages, call, args);
    if (!node) return node.error();
    if ((*node)->node_kind() != MenuNodeKind::Check)
      return kind_error(args, **node, "not a check menu item");
    auto checked = args.flag("checked");
    if (!checked) return checked.error();
    (*node)->checked = *checked;
    pages.menus().refresh();
    return json(nullptr);
  });
  add(router, "menu.set_accelerator",
      [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
        auto node = node_arg(pages, call, args);
        if (!node) return node.error();
        const MenuNodeKind kind = (*node)->node_kind();
        // Only normal and check items take an accelerator. Separators, submenus and menus are
        // refused.
        if (kind != MenuNodeKind::Normal && kind != MenuNodeKind::Check)
          return kind_error(args, **node, "which takes no accelerator");
        // A missing "accelerator" clears both the parsed accelerator and its text.
        if (!args.has("accelerator")) {
          (*node)->accelerator = {};
          (*node)->acceleratorText.clear();
        } else {
          // The text is capped at 64 characters and parsed before anything is written. A parse
          // failure leaves the node's current accelerator in place.
          auto text = args.text("accelerator", 64);
          if (!text) return text.error();
          auto accel = parse_accelerator(*text);
          if (!accel) return args.error("accelerator", accel.error().message);
          (*node)->accelerator = std::move(accel).value();
          (*node)->acceleratorText = *text;
        }
        pages.menus().refresh();
        return json(nullptr);
      });
  add(router, "menu.set_icon", [&pages](Invocation& call, const PageArgs& args) -> Result<json> {
    auto node = node_arg(pages, call, args);
    if (!node) return node.error();
    const MenuNodeKind kind = (*node)->node_kind();
    // Separators and top-level menus are refused. An absent "icon" below removes the current icon.
    if (kind == MenuNodeKind::Separator || kind == MenuNodeKind::Menu)
      return kind_error(args, **node, "which shows no icon");
    if (!args.has("icon")) {
      (*node)->icon.reset();
    } else {
      auto image = resource_arg<ImageResource>(pages.table(), call, args, "icon");
      if (!image) return image.error();
      (*node)->icon = std::move(image).value();
    }
    pages.menus().refresh();
    return json(nullptr);
  });
}

}  // namespace deskshell::gtk
