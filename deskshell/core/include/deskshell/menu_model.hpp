#pragma once
// A portable description of an application menu. Items carry a role that
// each backend maps to its standard action, a label with "&" mnemonics and an
// accelerator written in macOS modifier terms; the backend converts both.
#include <string>
#include <string_view>
#include <vector>

namespace deskshell {

enum class MenuRole {
  About,
  Services,
  Hide,
  HideOthers,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  ToggleFullScreen,
  Minimize,
  Zoom,
  Separator,
  Submenu,
};

// Command = the platform's primary modifier (Ctrl on Linux), Control = the
// secondary one (Super on Linux), Option = Alt.
struct Accelerator {
  std::string key;  // a single lower-case character or a key name ("F11")
  bool command = false;
  bool shift = false;
  bool option = false;
  bool control = false;

  bool empty() const noexcept { return key.empty(); }
};

enum class SpecialSubmenu { None, Window, Help };

struct MenuItem {
  MenuRole role = MenuRole::Separator;
  std::string label;  // stored with "&" mnemonics
  Accelerator accelerator;
  std::vector<MenuItem> children;  // for Submenu
  SpecialSubmenu special = SpecialSubmenu::None;
};

struct MenuModel {
  std::vector<MenuItem> submenus;  // each a MenuRole::Submenu
};

// The label as shown: every single "&" removed, "&&" shown as one "&".
std::string display_label(std::string_view stored);

// The label with its mnemonic in GTK form: "&" becomes "_", "&&" becomes
// "&", and a literal "_" is doubled so GTK does not take it as a mnemonic.
std::string gtk_mnemonic_label(std::string_view stored);

// GTK accelerator text, e.g. "<Primary><Super>f"; empty when none.
std::string gtk_accelerator(const Accelerator& accel);

enum class MenuPlatform { MacOS, Linux };

// The default application menu. `appName` is trimmed of surrounding white
// space. On Linux the items without a counterpart (Services, Hide Others)
// are left out, and accelerators that would take keys pages rely on are
// dropped (see the definition).
MenuModel default_menu(std::string_view appName, MenuPlatform platform);

}  // namespace deskshell
