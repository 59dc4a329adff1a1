/*
 * Builds and edits the menu trees a page describes. A MenuNode owns its children through shared
 * pointers and keeps weak links back to each container it sits in, so one node can appear under
 * several parents. menu_node_from_args turns page arguments into a single node, using
 * parse_accelerator for shortcut text. default_page_menu converts a MenuModel into the same kind
 * of tree. Two process-wide counters number the nodes and cap how many are alive.
 */
#include "deskshell/page_menu.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <utility>

namespace deskshell {

namespace {

// Pre-incremented on each construction, so serials start at 1; they feed the default ids.
std::atomic<unsigned> gSerial{0};
// Constructions minus destructions. menu_node_from_args refuses new nodes once this reaches
// kMaxLiveMenuNodes, so destroyed nodes free room.
std::atomic<std::size_t> gLive{0};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct Predefined {
  std::string_view name;
  MenuRole role;
};

// Page-facing names for predefined items, matched exactly and case-sensitively by predefined_role;
// "maximize" maps to the Zoom role.
constexpr Predefined kPredefined[] = {
    {"about", MenuRole::About},
    {"services", MenuRole::Services},
    {"hide", MenuRole::Hide},
    {"hide_others", MenuRole::HideOthers},
    {"quit", MenuRole::Quit},
    {"close_window", MenuRole::CloseWindow},
    {"undo", MenuRole::Undo},
    {"redo", MenuRole::Redo},
    {"cut", MenuRole::Cut},
    {"copy", MenuRole::Copy},
    {"paste", MenuRole::Paste},
    {"select_all", MenuRole::SelectAll},
    {"fullscreen", MenuRole::ToggleFullScreen},
    {"minimize", MenuRole::Minimize},
    {"maximize", MenuRole::Zoom},
    {"separator", MenuRole::Separator},
};

}  // namespace

// A node given an empty id is named after its serial, so the seventh node constructed in the
// process, if it has no id, becomes "menu-item-7".
MenuNode::MenuNode(MenuNodeKind kind, std::string id)
    : kind_(kind), serial_(++gSerial), id_(std::move(id)) {
  if (id_.empty()) id_ = "menu-item-" + std::to_string(serial_);
  ++gLive;
}

MenuNode::~MenuNode() {
  --gLive;
}

std::size_t MenuNode::live_count() noexcept {
  return gLive;
}

// Longest chain of live containers above this node, taken over all of its parents; links whose
// container has gone are skipped. For a menu holding submenu A holding submenu B, B gives 2.
std::size_t MenuNode::levels_above() const {
  std::size_t most = 0;
  for (const auto& weak : parents_)
    if (auto parent = weak.lock()) most = std::max(most, 1 + parent->levels_above());
  return most;
}

std::string_view kind_name(MenuNodeKind kind) noexcept {
  switch (kind) {
    case MenuNodeKind::Menu:
      return "menu";
    case MenuNodeKind::Submenu:
      return "submenu";
    case MenuNodeKind::Normal:
      return "menu item";
    case MenuNodeKind::Check:
      return "check menu item";
    case MenuNodeKind::Separator:
      return "separator";
    case MenuNodeKind::Predefined:
      return "predefined menu item";
  }
  return "menu item";
}

std::string_view MenuNode::kind() const noexcept {
  return kind_name(kind_);
}

bool MenuNode::contains(const MenuNode* node) const {
  for (const auto& c : children_)
    if (c.get() == node || c->contains(node)) return true;
  return false;
}

// Counts nested container levels below this node, and non-container children add nothing. A menu
// whose only submenu holds another submenu has depth 2.
std::size_t MenuNode::depth() const {
  std::size_t d = 0;
  for (const auto& c : children_)
    if (c->is_container()) d = std::max(d, 1 + c->depth());
  return d;
}

// Validates the whole batch first and only then inserts, so any error leaves children_ and every
// item's parent links as they were. Items keep their order and land before the child now at
// position; a position equal to the size appends.
Result<void> MenuNode::insert(std::size_t position,
                              const std::vector<std::shared_ptr<MenuNode>>& items) {
  if (!is_container()) return make_error("a " + std::string(kind()) + " holds no items");
  if (position > children_.size())
    return make_error("position " + std::to_string(position) + " is past the end (" +
                      std::to_string(children_.size()) + " items)");
  if (children_.size() + items.size() > kMaxMenuChildren)
    return make_error("a menu holds at most " + std::to_string(kMaxMenuChildren) + " items");
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuNode* item = items[i].get();
    if (!item) return make_error("no item given");
    if (item->kind_ == MenuNodeKind::Menu)
      return make_error("a menu cannot go inside another menu; use a submenu");
    // Putting a node inside itself or inside one of its own descendants would make a cycle that
    // contains(), depth() and find() would recurse through without end.
    if (item == this || item->contains(this)) return make_error("a submenu cannot contain itself");
    // A node may appear once per container, counting both current children and earlier items of
    // the same batch; it may still sit in other containers.
    if (std::any_of(children_.begin(), children_.end(),
                    [&](const auto& c) { return c.get() == item; }) ||
        std::any_of(items.begin(), items.begin() + long(i),
                    [&](const auto& c) { return c.get() == item; }))
      return make_error("item " + item->id_ + " is already in this menu");
    // Adds the levels above this node, this node, the levels inside the item and the item itself.
    // Under a top-level menu, a submenu of depth 1 gives 0 + 1 + 1 + 1 = 3.
    if (item->is_container() && levels_above() + 1 + item->depth() + 1 > kMaxMenuDepth)
      return make_error("menus nest at most " + std::to_string(kMaxMenuDepth) + " levels deep");
  }
  children_.insert(children_.begin() + long(position), items.begin(), items.end());
  // weak_from_this yields an empty link unless this node is owned by a shared_ptr, so nodes are
  // made with make_shared throughout.
  for (const auto& item : items) item->parents_.push_back(weak_from_this());
  return {};
}

Result<void> MenuNode::remove(const MenuNode* item) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const auto& c) { return c.get() == item; });
  if (it == children_.end()) return make_error("the item is not in this menu");
  (*it)->forget_parent(this);
  // The back link is dropped while the vector still holds the child; erasing first could destroy
  // the last owner and leave *it dangling.
  children_.erase(it);
  return {};
}

Result<std::shared_ptr<MenuNode>> MenuNode::remove_at(std::size_t position) {
  if (position >= children_.size())
    return make_error("position " + std::to_string(position) + " is past the end (" +
                      std::to_string(children_.size()) + " items)");
  // Copying the shared pointer keeps the child alive across the erase so it can be handed back.
  auto item = children_[position];
  item->forget_parent(this);
  children_.erase(children_.begin() + long(position));
  return item;
}

// Removes one entry: the first that is either this parent or a link whose container has expired.
void MenuNode::forget_parent(const MenuNode* parent) {
  auto it = std::find_if(parents_.begin(), parents_.end(), [&](const auto& w) {
    auto p = w.lock();
    return !p || p.get() == parent;
  });
  if (it != parents_.end()) parents_.erase(it);
}

// Searches depth-first in child order, checking each child before its subtree, and returns the
// first node with that id or null.
std::shared_ptr<MenuNode> MenuNode::find(std::string_view id) const {
  for (const auto& c : children_) {
    if (c->id_ == id) return c;
    if (auto below = c->find(id)) return below;
  }
  return nullptr;
}

std::optional<MenuRole> predefined_role(std::string_view name) noexcept {
  for (const auto& p : kPredefined)
    if (p.name == name) return p.role;
  return std::nullopt;
}

// Roles without a label here, such as Separator, get an empty string.
std::string predefined_label(MenuRole role, std::string_view appName) {
  const std::string name(appName);
  switch (role) {
    case MenuRole::About:
      return "About " + name;
    case MenuRole::Services:
      return "Services";
    case MenuRole::Hide:
      return "Hide " + name;
    case MenuRole::HideOthers:
      return "Hide Others";
    case MenuRole::Quit:
      return "Quit " + name;
    case MenuRole::CloseWindow:
      return "C&lose Window";
    case MenuRole::Undo:
      return "Undo";
    case MenuRole::Redo:
      return "Redo";
    case MenuRole::Cut:
      return "Cu&t";
    case MenuRole::Copy:
      return "&Copy";
    case MenuRole::Paste:
      return "&Paste";
    case MenuRole::SelectAll:
      return "Select &All";
    case MenuRole::ToggleFullScreen:
      return "Toggle Full Screen";
    case MenuRole::Minimize:
      return "&Minimize";
    case MenuRole::Zoom:
      return "Zoom";
    default:
      return "";
  }
}

// Each '+'-separated part but the last must be a distinct modifier, matched without regard to
// case; the last part is the key. "Cmd+Shift+K" sets command and shift with key "k", "Ctrl++"
// yields key "plus", and a lone "+" or "Ctrl+" fails on an empty part.
Result<Accelerator> parse_accelerator(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"space", "space"},         {"tab", "Tab"},       {"enter", "Return"},
      {"return", "Return"},       {"escape", "Escape"}, {"esc", "Escape"},
      {"backspace", "BackSpace"}, {"delete", "Delete"}, {"insert", "Insert"},
      {"home", "Home"},           {"end", "End"},       {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},  {"up", "Up"},         {"down", "Down"},
      {"left", "Left"},           {"right", "Right"},   {"plus", "plus"},
      {"minus", "minus"},
  };
  static constexpr std::pair<char, std::string_view> kPunctuation[] = {
      {',', "comma"},       {'.', "period"},      {'/', "slash"},        {';', "semicolon"},
      {'\'', "apostrophe"}, {'[', "bracketleft"}, {']', "bracketright"}, {'\\', "backslash"},
      {'-', "minus"},       {'=', "equal"},       {'`', "grave"},
  };
  const std::string bad = "invalid accelerator \"" + std::string(text.substr(0, 64)) + "\": ";
  if (text.empty()) return make_error(bad + "it is empty");
  if (text.size() > 64) return make_error(bad + "it is too long");
  Accelerator accel;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    // A trailing "+" after a "+" is the plus key itself ("Cmd++").
    if (plus == start && plus + 1 == text.size() && start > 0) plus = std::string_view::npos;
    const std::string_view token =
        text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
    const bool last = plus == std::string_view::npos;
    if (token.empty()) return make_error(bad + "empty part");
    const std::string t = lower(token);
    if (!last) {
      bool* flag = nullptr;
      // "cmdorctrl", "commandorcontrol" and "primary" all set the command flag, and "super" sets
      // the control flag.
      if (t == "cmd" || t == "command" || t == "cmdorctrl" || t == "commandorcontrol" ||
          t == "primary")
        flag = &accel.command;
      else if (t == "ctrl" || t == "control" || t == "super")
        flag = &accel.control;
      else if (t == "alt" || t == "option")
        flag = &accel.option;
      else if (t == "shift")
        flag = &accel.shift;
      if (!flag) return make_error(bad + "unknown modifier \"" + std::string(token) + "\"");
      if (*flag) return make_error(bad + "modifier \"" + std::string(token) + "\" given twice");
      *flag = true;
      start = plus + 1;
      continue;
    }
    // A single letter or digit becomes its lowercase self, '+' becomes "plus" and listed
    // punctuation gets its name. Any other character leaves key empty and fails below.
    if (token.size() == 1) {
      const char c = token[0];
      if (std::isalnum(static_cast<unsigned char>(c))) {
        accel.key = std::string(1, char(std::tolower(static_cast<unsigned char>(c))));
      } else if (c == '+') {
        accel.key = "plus";
      } else {
        for (const auto& [ch, name] : kPunctuation)
          if (ch == c) accel.key = name;
      }
    } else if ((t[0] == 'f') && t.size() <= 3 && std::all_of(t.begin() + 1, t.end(), ::isdigit)) {
      const int n = std::stoi(t.substr(1));
      if (n >= 1 && n <= 24) accel.key = "F" + std::to_string(n);
    } else {
      for (const auto& [name, gtkName] : kNamed)
        if (name == t) accel.key = gtkName;
    }
    if (accel.key.empty()) return make_error(bad + "unknown key \"" + std::string(token) + "\"");
    return accel;
  }
}

// Steps run in a fixed order: kind, the live-node cap, id, the predefined role with its default
// label, then text, which overrides that label. Next come enabled, checked (check items only) and
// accelerator (normal and check items only). A node made before a later step fails is dropped when
// the error returns.
Result<std::shared_ptr<MenuNode>> menu_node_from_args(const PageArgs& args,
                                                      std::string_view appName) {
  auto kindText = args.text("kind", 32);
  if (!kindText) return kindText.error();
  static constexpr std::pair<std::string_view, MenuNodeKind> kKinds[] = {
      {"menu", MenuNodeKind::Menu},           {"submenu", MenuNodeKind::Submenu},
      {"normal", MenuNodeKind::Normal},       {"check", MenuNodeKind::Check},
      {"separator", MenuNodeKind::Separator}, {"predefined", MenuNodeKind::Predefined},
  };
  std::optional<MenuNodeKind> kind;
  for (const auto& [name, k] : kKinds)
    if (name == *kindText) kind = k;
  if (!kind)
    return args.error("kind", "must be one of menu, submenu, normal, check, separator, predefined");
  if (MenuNode::live_count() >= kMaxLiveMenuNodes)
    return make_error(args.operation() + ": too many menu items: the limit is " +
                      std::to_string(kMaxLiveMenuNodes));
  std::string id;
  if (args.has("id")) {
    auto given = args.text("id", kMaxMenuId);
    if (!given) return given.error();
    if (given->empty()) return args.error("id", "must not be empty");
    id = *given;
  }
  auto node = std::make_shared<MenuNode>(*kind, std::move(id));
  if (*kind == MenuNodeKind::Predefined) {
    auto name = args.text("predefined", 32);
    if (!name) return name.error();
    auto role = predefined_role(*name);
    if (!role) return args.error("predefined", "names no predefined item (e.g. copy, paste, quit)");
    node->role = *role;
    node->text = predefined_label(*role, appName);
  }
  if (args.has("text")) {
    auto text = args.text("text", kMaxMenuText);
    if (!text) return text.error();
    node->text = *text;
  }
  if (args.has("enabled")) {
    auto enabled = args.flag("enabled");
    if (!enabled) return enabled.error();
    node->enabled = *enabled;
  }
  if (args.has("checked")) {
    if (*kind != MenuNodeKind::Check) return args.error("checked", "applies to check items only");
    auto checked = args.flag("checked");
    if (!checked) return checked.error();
    node->checked = *checked;
  }
  if (args.has("accelerator")) {
    if (*kind != MenuNodeKind::Normal && *kind != MenuNodeKind::Check)
      return args.error("accelerator", "applies to normal and check items only");
    auto text = args.text("accelerator", 64);
    if (!text) return text.error();
    auto accel = parse_accelerator(*text);
    if (!accel) return args.error("accelerator", accel.error().message);
    // The parsed form and the page's original text are both kept.
    node->accelerator = std::move(accel).value();
    node->acceleratorText = *text;
  }
  return node;
}

namespace {

// Submenu items become submenu nodes with their children converted recursively, and separators
// become separator nodes. Every other role becomes a predefined node carrying the model's label
// and accelerator.
std::shared_ptr<MenuNode> node_of(const MenuItem& item) {
  if (item.role == MenuRole::Submenu) {
    auto sub = std::make_shared<MenuNode>(MenuNodeKind::Submenu, "");
    sub->text = item.label;
    std::vector<std::shared_ptr<MenuNode>> children;
    for (const MenuItem& c : item.children) children.push_back(node_of(c));
    (void)sub->insert(0, children);
    return sub;
  }
  if (item.role == MenuRole::Separator)
    return std::make_shared<MenuNode>(MenuNodeKind::Separator, "");
  auto node = std::make_shared<MenuNode>(MenuNodeKind::Predefined, "");
  node->role = item.role;
  node->text = item.label;
  node->accelerator = item.accelerator;
  return node;
}

}  // namespace

// Returns a top-level menu whose children are the model's submenus in order.
std::shared_ptr<MenuNode> default_page_menu(const MenuModel& model) {
  auto menu = std::make_shared<MenuNode>(MenuNodeKind::Menu, "");
  std::vector<std::shared_ptr<MenuNode>> subs;
  for (const MenuItem& sub : model.submenus) subs.push_back(node_of(sub));
  (void)menu->insert(0, subs);
  return menu;
}

}  // namespace deskshell
