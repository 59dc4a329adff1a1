/*
 * Checks which context-menu entries kept_context_items keeps. It returns the indices of the
 * entries to keep, and pick maps those indices back to actions so each expectation reads as a
 * plain menu. The cases cover four things: navigation, open and download entries vanish; editing
 * and copy entries stay; link menus keep only CopyLink; separators are trimmed so that none leads,
 * trails or repeats.
 */
#include <gtest/gtest.h>

#include <deskshell/context_menu_filter.hpp>

using namespace deskshell;
using A = ContextAction;

namespace {
// items.at(i) throws on an index outside items, so a returned index past the end fails loudly
// instead of reading stray memory.
std::vector<A> pick(const std::vector<A>& items) {
  std::vector<A> out;
  for (std::size_t i : kept_context_items(items)) out.push_back(items.at(i));
  return out;
}
}  // namespace

TEST(ContextMenuFilter, NavigationOnlyMenusDisappear) {
  // A menu made only of dropped entries, with or without separators among them, gives an empty
  // result rather than a lone separator.
  EXPECT_TRUE(pick({A::GoBack, A::GoForward, A::Stop, A::Reload}).empty());
  EXPECT_TRUE(pick({A::OpenLink, A::OpenLinkInNewWindow, A::DownloadLink, A::Separator,
                    A::OpenImageInNewWindow, A::DownloadImage, A::OpenFrameInNewWindow,
                    A::OpenMediaInNewWindow, A::DownloadMedia, A::Other})
                  .empty());
}

TEST(ContextMenuFilter, EditableFieldsKeepEditing) {
  const std::vector<A> field = {A::Undo,      A::Redo,      A::Separator,   A::Cut,
                                A::Copy,      A::Paste,     A::Delete,      A::Separator,
                                A::SelectAll, A::Separator, A::InsertEmoji, A::Reload};
  // Only Reload is removed; the three separators survive because each still stands between kept
  // entries.
  EXPECT_EQ(pick(field),
            (std::vector<A>{A::Undo, A::Redo, A::Separator, A::Cut, A::Copy, A::Paste, A::Delete,
                            A::Separator, A::SelectAll, A::Separator, A::InsertEmoji}));
}

TEST(ContextMenuFilter, SelectedTextKeepsCopy) {
  EXPECT_EQ(pick({A::Copy, A::Separator, A::GoBack, A::GoForward, A::Stop, A::Reload}),
            (std::vector<A>{A::Copy}));
}

TEST(ContextMenuFilter, LinksKeepOnlyTheirCopy) {
  EXPECT_EQ(pick({A::OpenLink, A::OpenLinkInNewWindow, A::DownloadLink, A::CopyLink, A::Separator,
                  A::Reload}),
            (std::vector<A>{A::CopyLink}));
}

TEST(ContextMenuFilter, SeparatorsNeverLeadTrailOrDouble) {
  // Traced: the leading separator and Reload go, Copy stays, the doubled separators collapse to
  // one, GoBack goes, Paste stays, and the trailing separator goes, leaving Copy, Separator,
  // Paste.
  EXPECT_EQ(pick({A::Separator, A::Reload, A::Separator, A::Copy, A::Separator, A::Separator,
                  A::GoBack, A::Separator, A::Paste, A::Separator}),
            (std::vector<A>{A::Copy, A::Separator, A::Paste}));
  // The index kept is that of a separator standing between the two groups.
  const std::vector<A> items = {A::Copy, A::Separator, A::GoBack, A::Separator, A::Paste};
  // Of the separators at indices 1 and 3, both of which fall between Copy and Paste once GoBack is
  // removed, only index 3 is returned.
  EXPECT_EQ(kept_context_items(items), (std::vector<std::size_t>{0, 3, 4}));
}
