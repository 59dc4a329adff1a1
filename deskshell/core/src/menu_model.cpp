/*
 * Builds the default application menu as a platform-neutral model and converts its labels and
 * accelerators for GTK. Labels are stored with '&' before the mnemonic letter and "&&" for a
 * literal ampersand. display_label strips that markup, and gtk_mnemonic_label rewrites it in GTK's
 * underscore form. default_menu varies by platform in which items exist and which keep
 * accelerators.
 */
#include "deskshell/menu_model.hpp"

namespace deskshell {
namespace {

std::string_view trim(std::string_view s) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

MenuItem item(MenuRole role, std::string label, Accelerator accel = {}) {
  MenuItem m;
  m.role = role;
  m.label = std::move(label);
  m.accelerator = std::move(accel);
  return m;
}

MenuItem separator() {
  return item(MenuRole::Separator, "");
}

MenuItem submenu(std::string title, std::vector<MenuItem> children,
                 SpecialSubmenu special = SpecialSubmenu::None) {
  MenuItem m = item(MenuRole::Submenu, std::move(title));
  m.children = std::move(children);
  m.special = special;
  return m;
}

Accelerator cmd(std::string key) {
  return {std::move(key), true};
}

}  // namespace

// A single '&' is dropped and "&&" becomes one '&': "C&lose Window" reads "Close Window", and
// "R&&D" reads "R&D".
std::string display_label(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '&') {
      if (i + 1 < stored.size() && stored[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += stored[i];
  }
  return out;
}

// GTK marks mnemonics with '_', so a single '&' becomes '_' and a literal '_' is doubled: "Cu&t"
// becomes "Cu_t" and "a_b" becomes "a__b".
std::string gtk_mnemonic_label(std::string_view stored) {
  std::string out;
  out.reserve(stored.size() + 2);
  for (size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    if (c == '&') {
      if (i + 1 < stored.size() && stored[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

// Modifiers come first in a fixed order: the command flag maps to <Primary>, control to <Super>
// and option to <Alt>, so cmd("q") gives "<Primary>q".
std::string gtk_accelerator(const Accelerator& accel) {
  if (accel.empty()) return {};
  std::string out;
  if (accel.command) out += "<Primary>";
  if (accel.control) out += "<Super>";
  if (accel.option) out += "<Alt>";
  if (accel.shift) out += "<Shift>";
  out += accel.key;
  return out;
}

MenuModel default_menu(std::string_view appName, MenuPlatform platform) {
  // The trimmed name is reused as the first submenu's title and in the About, Hide and Quit
  // labels.
  const std::string name(trim(appName));
  const bool mac = platform == MenuPlatform::MacOS;
  MenuModel model;

  std::vector<MenuItem> app;
  app.push_back(item(MenuRole::About, "About " + name));
  app.push_back(separator());
  // Linux has no Services menu and no "hide the other applications"; both
  // are macOS-only and are left out rather than shown disabled.
  if (mac) {
    app.push_back(item(MenuRole::Services, "Services"));
    app.push_back(separator());
  }
  // Ctrl+H is the find-and-replace key of editors in pages; on Linux the
  // Hide item keeps no accelerator so the page gets the key.
  app.push_back(item(MenuRole::Hide, "Hide " + name, mac ? cmd("h") : Accelerator{}));
  if (mac) app.push_back(item(MenuRole::HideOthers, "Hide Others", {"h", true, false, true}));
  app.push_back(separator());
  app.push_back(item(MenuRole::Quit, "Quit " + name, cmd("q")));
  model.submenus.push_back(submenu(name, std::move(app)));

  // Close Window appears in both File and Window with the same accelerator.
  model.submenus.push_back(
      submenu("File", {item(MenuRole::CloseWindow, "C&lose Window", cmd("w"))}));

  // Edit keys belong to the web view on Linux: it handles Ctrl+C/X/V/A
  // itself (and the page sees its clipboard events), and Undo/Redo run after
  // the page had its chance (see the GTK backend). So no accelerators here.
  auto editKey = [&](std::string key, bool shift = false) {
    // On Linux every Edit item gets an empty Accelerator, which gtk_accelerator turns into an
    // empty string.
    return mac ? Accelerator{std::move(key), true, shift} : Accelerator{};
  };
  model.submenus.push_back(
      submenu("Edit", {
                          item(MenuRole::Undo, "Undo", editKey("z")),
                          item(MenuRole::Redo, "Redo", editKey("z", true)),
                          separator(),
                          item(MenuRole::Cut, "Cu&t", editKey("x")),
                          item(MenuRole::Copy, "&Copy", editKey("c")),
                          item(MenuRole::Paste, "&Paste", editKey("v")),
                          item(MenuRole::SelectAll, "Select &All", editKey("a")),
                      }));

  // Full Screen, Quit, Close Window and Minimize keep their keys on both platforms, unlike the
  // Edit items.
  model.submenus.push_back(submenu("View", {item(MenuRole::ToggleFullScreen, "Toggle Full Screen",
                                                 {"f", true, false, false, true})}));

  model.submenus.push_back(submenu("Window",
                                   {
                                       item(MenuRole::Minimize, "&Minimize", cmd("m")),
                                       item(MenuRole::Zoom, "Zoom"),
                                       separator(),
                                       item(MenuRole::CloseWindow, "C&lose Window", cmd("w")),
                                   },
                                   SpecialSubmenu::Window));
  // Help has no items of its own; like Window it carries a SpecialSubmenu tag.
  model.submenus.push_back(submenu("Help", {}, SpecialSubmenu::Help));
  return model;
}

}  // namespace deskshell
