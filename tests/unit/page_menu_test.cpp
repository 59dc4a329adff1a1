/*
 * Exercises how page-supplied menus become a checked node tree. parse_accelerator turns
 * accelerator text into the model's accelerator, and menu_node_from_args validates menu.new
 * arguments and builds a MenuNode. MenuNode::insert keeps the tree free of misplaced menus,
 * duplicates, cycles and excess depth. default_page_menu converts the default MenuModel into the
 * same node form.
 */
#include <gtest/gtest.h>

#include <deskshell/page_menu.hpp>

using namespace deskshell;
using json = nlohmann::json;

namespace {

// Wraps the arguments in a menu.new invocation so that errors carry that method name, and fails
// early if PageArgs rejects them. The application name feeds predefined items such as quit.
Result<std::shared_ptr<MenuNode>> node_from(json args) {
  Invocation call{"menu.new", std::move(args), {}, Reply()};
  auto parsed = PageArgs::of(call);
  if (!parsed) return parsed.error();
  return menu_node_from_args(*parsed, "Zorva Code");
}

std::shared_ptr<MenuNode> make(MenuNodeKind kind, std::string id = "") {
  return std::make_shared<MenuNode>(kind, std::move(id));
}

}  // namespace

TEST(PageMenu, AcceleratorsInTheMenuModelsTerms) {
  // Modifier names match in any letter case. Cmd and CmdOrCtrl both become <Primary>, while Ctrl
  // becomes <Super>. Named keys take their GTK spelling, and a single letter is lower-cased.
  const struct {
    const char* text;
    const char* gtk;
  } good[] = {
      {"CmdOrCtrl+S", "<Primary>s"},
      {"Cmd+Shift+Z", "<Primary><Shift>z"},
      {"Ctrl+Alt+Delete", "<Super><Alt>Delete"},
      {"Option+F11", "<Alt>F11"},
      {"Cmd+,", "<Primary>comma"},
      {"Cmd++", "<Primary>plus"},
      {"shift+pageup", "<Shift>Page_Up"},
      {"Q", "q"},
  };
  for (const auto& c : good) {
    auto accel = parse_accelerator(c.text);
    ASSERT_TRUE(accel) << c.text << ": " << accel.error().message;
    EXPECT_EQ(gtk_accelerator(*accel), c.gtk) << c.text;
  }
  const struct {
    const char* text;
    const char* problem;
  } bad[] = {
      {"", "it is empty"},
      {"Cmd+", "empty part"},
      {"Hyper+S", "unknown modifier \"Hyper\""},
      {"Cmd+Cmd+S", "given twice"},
      {"Cmd+F25", "unknown key \"F25\""},
      {"Cmd+é", "unknown key"},
      {"Cmd+Shift", "unknown key \"Shift\""},
  };
  // Only the problem fragment is matched against the full message; Cmd+Shift fails because a
  // modifier alone is not a key.
  for (const auto& c : bad) {
    auto accel = parse_accelerator(c.text);
    ASSERT_FALSE(accel) << c.text;
    EXPECT_NE(accel.error().message.find(c.problem), std::string::npos) << accel.error().message;
  }
}

TEST(PageMenu, NodesFromArguments) {
  auto check = node_from({{"kind", "check"},
                          {"id", "wrap"},
                          {"text", "&Wrap"},
                          {"checked", true},
                          {"enabled", false},
                          {"accelerator", "Cmd+Alt+W"}});
  ASSERT_TRUE(check) << check.error().message;
  EXPECT_EQ((*check)->id(), "wrap");
  EXPECT_EQ((*check)->kind(), "check menu item");
  EXPECT_TRUE((*check)->checked);
  EXPECT_FALSE((*check)->enabled);
  EXPECT_EQ(gtk_accelerator((*check)->accelerator), "<Primary><Alt>w");

  // Predefined items take their role and stored label from the name, and an item without an id
  // gets one generated with the menu-item- prefix.
  auto copy = node_from({{"kind", "predefined"}, {"predefined", "copy"}});
  ASSERT_TRUE(copy);
  EXPECT_EQ((*copy)->role, MenuRole::Copy);
  EXPECT_EQ((*copy)->text, "&Copy");
  EXPECT_EQ((*copy)->id().rfind("menu-item-", 0), 0u) << "a generated id";

  auto quit = node_from({{"kind", "predefined"}, {"predefined", "quit"}});
  ASSERT_TRUE(quit);
  EXPECT_EQ((*quit)->text, "Quit Zorva Code");

  // Each error must start with the expected text, since rfind at 0 tests for a prefix. checked and
  // accelerator are refused on kinds they do not apply to.
  const struct {
    json args;
    const char* expected;
  } bad[] = {
      {json::object(), "menu.new: `kind` is missing"},
      {{{"kind", "radio"}}, "menu.new: `kind` must be one of"},
      {{{"kind", "normal"}, {"text", 5}}, "menu.new: `text` must be a string"},
      {{{"kind", "normal"}, {"text", std::string(2000, 'x')}}, "menu.new: `text` is too long"},
      {{{"kind", "normal"}, {"id", ""}}, "menu.new: `id` must not be empty"},
      {{{"kind", "normal"}, {"checked", true}}, "menu.new: `checked` applies to check items only"},
      {{{"kind", "check"}, {"checked", "yes"}}, "menu.new: `checked` must be true or false"},
      {{{"kind", "separator"}, {"accelerator", "Cmd+S"}}, "menu.new: `accelerator` applies to"},
      {{{"kind", "normal"}, {"accelerator", "Cmd+Nope"}},
       "menu.new: `accelerator` invalid accelerator"},
      {{{"kind", "predefined"}}, "menu.new: `predefined` is missing"},
      {{{"kind", "predefined"}, {"predefined", "launch"}}, "menu.new: `predefined` names no"},
  };
  for (const auto& c : bad) {
    auto node = node_from(c.args);
    ASSERT_FALSE(node) << c.args.dump();
    EXPECT_EQ(node.error().message.rfind(c.expected, 0), 0u) << node.error().message;
  }
}

TEST(PageMenu, InsertKeepsTheTreeSound) {
  auto menu = make(MenuNodeKind::Menu);
  auto sub = make(MenuNodeKind::Submenu, "sub");
  auto a = make(MenuNodeKind::Normal, "a");
  auto b = make(MenuNodeKind::Normal, "b");
  // find searches the whole tree, including submenus, and returns null when no id matches.
  ASSERT_TRUE(menu->insert(0, {sub}));
  ASSERT_TRUE(sub->insert(0, {a, b}));
  EXPECT_EQ(menu->find("b"), b) << "found inside the submenu";
  EXPECT_EQ(menu->find("zzz"), nullptr);

  // Each refusal names its rule: a Menu only at the top, no self-insertion, no children under a
  // plain item, a position no greater than the current size, and no id twice in one menu.
  const struct {
    std::shared_ptr<MenuNode> into;
    std::size_t at;
    std::vector<std::shared_ptr<MenuNode>> items;
    const char* problem;
  } refused[] = {
      {sub, 0, {make(MenuNodeKind::Menu)}, "a menu cannot go inside another menu"},
      {sub, 0, {sub}, "cannot contain itself"},
      {a, 0, {b}, "a menu item holds no items"},
      {sub, 5, {make(MenuNodeKind::Normal)}, "position 5 is past the end (2 items)"},
      {sub, 0, {a}, "item a is already in this menu"},
  };
  for (const auto& c : refused) {
    auto r = c.into->insert(c.at, c.items);
    ASSERT_FALSE(r) << c.problem;
    EXPECT_NE(r.error().message.find(c.problem), std::string::npos) << r.error().message;
  }
  // A submenu holding the menu that holds it would be a cycle.
  auto inner = make(MenuNodeKind::Submenu);
  // inner sits below sub, so putting sub inside inner would close a loop. The count of three shows
  // that failed inserts left sub's children unchanged.
  ASSERT_TRUE(sub->insert(2, {inner}));
  EXPECT_FALSE(inner->insert(0, {sub}));
  EXPECT_EQ(sub->children().size(), 3u) << "refusals change nothing";

  EXPECT_TRUE(sub->remove(a.get()));
  EXPECT_FALSE(sub->remove(a.get()));
  // Once a is removed, b is at position 0; remove_at hands back the removed node, and an
  // out-of-range position fails.
  auto removed = sub->remove_at(0);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, b);
  EXPECT_FALSE(sub->remove_at(7));
}

TEST(PageMenu, NestingIsBoundedFromEitherEnd) {
  // Built downwards: each new submenu goes into the deepest one.
  auto top = make(MenuNodeKind::Menu);
  std::shared_ptr<MenuNode> deepest = top;
  std::size_t levels = 0;
  // The loop stops at the first refused insert, and levels counts only the submenus below the top
  // menu.
  for (int i = 0; i < 40; ++i) {
    auto next = make(MenuNodeKind::Submenu);
    if (!deepest->insert(0, {next})) break;
    deepest = next;
    ++levels;
  }
  EXPECT_LT(levels, kMaxMenuDepth);
  EXPECT_GE(levels, kMaxMenuDepth - 2);
  // Built upwards: a deep chain cannot be put under another menu either.
  auto chainTop = make(MenuNodeKind::Submenu);
  deepest = chainTop;
  // A free-standing chain of up to kMaxMenuDepth submenus is built first. The depth check must
  // therefore count the chain below the inserted node as well as the levels above outer.
  for (std::size_t i = 0; i + 1 < kMaxMenuDepth; ++i) {
    auto next = make(MenuNodeKind::Submenu);
    if (!deepest->insert(0, {next})) break;
    deepest = next;
  }
  auto holder = make(MenuNodeKind::Menu);
  auto outer = make(MenuNodeKind::Submenu);
  ASSERT_TRUE(holder->insert(0, {outer}));
  auto r = outer->insert(0, {chainTop});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("levels deep"), std::string::npos);
}

TEST(PageMenu, DefaultMenuAsPageTree) {
  // Each top-level child becomes a Submenu node, and model separators become Separator nodes, as
  // index 2 of Edit after Undo and Redo shows.
  auto menu = default_page_menu(default_menu("Zorva Code", MenuPlatform::Linux));
  ASSERT_EQ(menu->node_kind(), MenuNodeKind::Menu);
  std::vector<std::string> titles;
  for (const auto& sub : menu->children()) {
    EXPECT_EQ(sub->node_kind(), MenuNodeKind::Submenu);
    titles.push_back(sub->text);
  }
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Zorva Code", "File", "Edit", "View", "Window", "Help"}));
  const auto& edit = menu->children()[2]->children();
  ASSERT_FALSE(edit.empty());
  EXPECT_EQ(edit[0]->role, MenuRole::Undo);
  EXPECT_EQ(edit[2]->node_kind(), MenuNodeKind::Separator);
}
