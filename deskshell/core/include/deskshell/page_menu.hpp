#pragma once
// Menus that pages build: a tree of nodes held by resource id. A menu is a
// root; submenus, normal items, check items, separators and predefined items
// (standard actions such as Copy or Quit) go inside menus and submenus. The
// backend turns a tree into its platform's menu whenever it is shown.
//
// Accelerators are written as "+"-joined modifiers and one key, in the
// menu model's terms: Cmd (also Command, CmdOrCtrl, CommandOrControl,
// Primary) is the platform's primary modifier (Ctrl on Linux); Ctrl (also
// Control, Super) the secondary one (Super on Linux); Alt (also Option);
// Shift. Keys: a letter, digit or one of , . / ; ' [ ] \ - = `, or
// F1..F24, Space, Tab, Enter, Escape, Backspace, Delete, Insert, Home, End,
// PageUp, PageDown, Up, Down, Left, Right, Plus, Minus.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deskshell/image_resource.hpp"
#include "deskshell/menu_model.hpp"
#include "deskshell/page_args.hpp"
#include "deskshell/resource_table.hpp"
#include "deskshell/result.hpp"

namespace deskshell {

enum class MenuNodeKind { Menu, Submenu, Normal, Check, Separator, Predefined };

// Limits that keep one page's menus small.
inline constexpr std::size_t kMaxMenuChildren = 1024;
inline constexpr std::size_t kMaxMenuDepth = 16;
inline constexpr std::size_t kMaxMenuText = 1024;
inline constexpr std::size_t kMaxMenuId = 256;
// Nodes alive in the process, closed ids included (menus keep their items).
inline constexpr std::size_t kMaxLiveMenuNodes = 65536;

class MenuNode final : public Resource, public std::enable_shared_from_this<MenuNode> {
 public:
  static constexpr std::string_view kKind = "menu item";

  MenuNode(MenuNodeKind kind, std::string id);
  ~MenuNode() override;
  static std::size_t live_count() noexcept;
  std::string_view kind() const noexcept override;

  MenuNodeKind node_kind() const noexcept { return kind_; }
  bool is_container() const noexcept {
    return kind_ == MenuNodeKind::Menu || kind_ == MenuNodeKind::Submenu;
  }
  // A number unique in the process: the backend names its actions by it.
  unsigned serial() const noexcept { return serial_; }
  const std::string& id() const noexcept { return id_; }

  std::string text;  // with "&" mnemonics, as the menu model stores labels
  bool enabled = true;
  bool checked = false;  // check items only
  Accelerator accelerator;
  std::string acceleratorText;          // as the page wrote it
  MenuRole role = MenuRole::Separator;  // predefined items only
  std::shared_ptr<ImageResource> icon;

  const std::vector<std::shared_ptr<MenuNode>>& children() const noexcept { return children_; }

  // Inserts `items` at `position` (children().size() appends). Refuses
  // menus as children, items already here, cycles, and too many or too deep
  // entries; on failure nothing changes.
  Result<void> insert(std::size_t position, const std::vector<std::shared_ptr<MenuNode>>& items);
  // Removes `item`; fails when it is not a child.
  Result<void> remove(const MenuNode* item);
  Result<std::shared_ptr<MenuNode>> remove_at(std::size_t position);
  // The first node with this id among the children and their submenus,
  // depth first.
  std::shared_ptr<MenuNode> find(std::string_view id) const;
  bool contains(const MenuNode* node) const;  // anywhere below
  std::size_t depth() const;                  // levels below this node
  std::size_t levels_above() const;           // the most containers above it

 private:
  void forget_parent(const MenuNode* parent);

  MenuNodeKind kind_;
  unsigned serial_;
  std::string id_;
  std::vector<std::shared_ptr<MenuNode>> children_;
  std::vector<std::weak_ptr<MenuNode>> parents_;  // one entry per containment
};

std::string_view kind_name(MenuNodeKind kind) noexcept;

// Names of predefined items as pages write them ("copy", "select_all", ...).
std::optional<MenuRole> predefined_role(std::string_view name) noexcept;
// The label a predefined item shows when the page gives none.
std::string predefined_label(MenuRole role, std::string_view appName);

Result<Accelerator> parse_accelerator(std::string_view text);

// `menu.new`: {kind: "menu"|"submenu"|"normal"|"check"|"separator"|
// "predefined", id?, text?, enabled?, checked?, accelerator?, predefined?}.
// Items (resource ids) are added by the backend, which owns the table.
Result<std::shared_ptr<MenuNode>> menu_node_from_args(const PageArgs& args,
                                                      std::string_view appName);

// The default application menu as a page menu tree.
std::shared_ptr<MenuNode> default_page_menu(const MenuModel& model);

}  // namespace deskshell
