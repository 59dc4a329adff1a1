/*
 * Covers the menu model's text forms and the default menu it builds. Stored labels carry '&'
 * mnemonics: display_label strips them and gtk_mnemonic_label rewrites them for GTK.
 * gtk_accelerator renders a key and its flags as GTK accelerator text. default_menu assembles
 * submenus from an application name and a platform, and flatten lets the test compare the result
 * as rows.
 */
#include <gtest/gtest.h>

#include <deskshell/menu_model.hpp>

using namespace deskshell;

TEST(MenuLabels, MnemonicsAreRemovedForDisplay) {
  // '&&' is a literal ampersand and a lone '&' marks the next letter, so '&&&x' gives '&x' and a
  // trailing '&' vanishes.
  const std::pair<const char*, const char*> cases[] = {
      {"C&lose Window", "Close Window"},
      {"Cu&t", "Cut"},
      {"Select &All", "Select All"},
      {"Salt && Pepper", "Salt & Pepper"},
      {"&&&x", "&x"},
      {"end&", "end"},
      {"plain", "plain"},
  };
  for (auto [stored, shown] : cases) EXPECT_EQ(display_label(stored), shown) << stored;
}

TEST(MenuLabels, GtkMnemonicForm) {
  EXPECT_EQ(gtk_mnemonic_label("C&lose Window"), "C_lose Window");
  EXPECT_EQ(gtk_mnemonic_label("A && B"), "A & B");
  // A literal underscore is doubled because GTK reads a single one as the mnemonic marker.
  EXPECT_EQ(gtk_mnemonic_label("snake_case"), "snake__case");
}

TEST(MenuAccelerators, GtkForm) {
  // Flags are positional after the key: the first gives <Primary>, the third <Alt> and the fourth
  // <Super>; no key gives empty text.
  EXPECT_EQ(gtk_accelerator({"w", true}), "<Primary>w");
  EXPECT_EQ(gtk_accelerator({"f", true, false, false, true}), "<Primary><Super>f");
  EXPECT_EQ(gtk_accelerator({"h", true, false, true}), "<Primary><Alt>h");
  EXPECT_EQ(gtk_accelerator({}), "");
}

namespace {
struct Flat {
  std::string submenu;
  MenuRole role;
  std::string label;
  std::string accel;
};

// Walks only two levels, submenu then its children, turning each entry into its display label and
// GTK accelerator text.
std::vector<Flat> flatten(const MenuModel& m) {
  std::vector<Flat> out;
  for (const MenuItem& sub : m.submenus)
    for (const MenuItem& item : sub.children)
      out.push_back(
          {sub.label, item.role, display_label(item.label), gtk_accelerator(item.accelerator)});
  return out;
}
}  // namespace

TEST(DefaultMenu, LinuxForm) {
  // The name is trimmed of surrounding whitespace before it becomes the first title and the About,
  // Hide and Quit labels.
  MenuModel m = default_menu("  Zorva Code \n", MenuPlatform::Linux);
  std::vector<std::string> titles;
  for (const MenuItem& s : m.submenus) titles.push_back(s.label);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Zorva Code", "File", "Edit", "View", "Window", "Help"}));
  EXPECT_EQ(m.submenus[4].special, SpecialSubmenu::Window);
  EXPECT_EQ(m.submenus[5].special, SpecialSubmenu::Help);
  EXPECT_TRUE(m.submenus[5].children.empty());

  std::vector<std::tuple<std::string, std::string, std::string>> got;
  for (const Flat& f : flatten(m))
    if (f.role != MenuRole::Separator) got.emplace_back(f.submenu, f.label, f.accel);
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"Zorva Code", "About Zorva Code", ""},
      {"Zorva Code", "Hide Zorva Code", ""},
      {"Zorva Code", "Quit Zorva Code", "<Primary>q"},
      {"File", "Close Window", "<Primary>w"},
      {"Edit", "Undo", ""},
      {"Edit", "Redo", ""},
      {"Edit", "Cut", ""},
      {"Edit", "Copy", ""},
      {"Edit", "Paste", ""},
      {"Edit", "Select All", ""},
      {"View", "Toggle Full Screen", "<Primary><Super>f"},
      {"Window", "Minimize", "<Primary>m"},
      {"Window", "Zoom", ""},
      {"Window", "Close Window", "<Primary>w"},
  };
  EXPECT_EQ(got, expected);
}

TEST(DefaultMenu, MacFormKeepsServicesAndEditKeys) {
  MenuModel m = default_menu("Zorva Code", MenuPlatform::MacOS);
  std::vector<std::string> app;
  // Separators show here as empty labels, and the stored Cut label keeps its mnemonic.
  for (const MenuItem& i : m.submenus[0].children) app.push_back(display_label(i.label));
  EXPECT_EQ(app,
            (std::vector<std::string>{"About Zorva Code", "", "Services", "", "Hide Zorva Code",
                                      "Hide Others", "", "Quit Zorva Code"}));
  EXPECT_EQ(m.submenus[2].children[0].accelerator.key, "z");
  EXPECT_TRUE(m.submenus[2].children[1].accelerator.shift);
  EXPECT_EQ(m.submenus[2].children[3].label, "Cu&t");
}
