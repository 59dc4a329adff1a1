/*
 * Filters a web view's context menu to a fixed set of editing, clipboard, spelling, media and
 * inspection actions. keeps_context_action decides each action; kept_context_items returns the
 * indices of the kept items and keeps a separator only between two kept items, so the menu has no
 * leading, trailing or doubled separators.
 */
#include "deskshell/context_menu_filter.hpp"

namespace deskshell {

bool keeps_context_action(ContextAction action) noexcept {
  switch (action) {
    case ContextAction::Undo:
    case ContextAction::Redo:
    case ContextAction::Cut:
    case ContextAction::Copy:
    case ContextAction::Paste:
    case ContextAction::PasteAsPlainText:
    case ContextAction::Delete:
    case ContextAction::SelectAll:
    case ContextAction::InsertEmoji:
    case ContextAction::InputMethods:
    case ContextAction::UnicodeControl:
    case ContextAction::SpellingGuess:
    case ContextAction::NoGuessesFound:
    case ContextAction::IgnoreSpelling:
    case ContextAction::LearnSpelling:
    case ContextAction::IgnoreGrammar:
    case ContextAction::CopyLink:
    case ContextAction::CopyImage:
    case ContextAction::CopyImageAddress:
    case ContextAction::CopyMediaAddress:
    case ContextAction::MediaPlayPause:
    case ContextAction::MediaMute:
    case ContextAction::MediaControls:
    case ContextAction::MediaLoop:
    case ContextAction::MediaFullscreen:
    case ContextAction::InspectElement:
    case ContextAction::FontMenu:
      return true;
    // Listed rather than defaulted so a new action has to be decided on.
    case ContextAction::Separator:
    case ContextAction::GoBack:
    case ContextAction::GoForward:
    case ContextAction::Stop:
    case ContextAction::Reload:
    case ContextAction::OpenLink:
    case ContextAction::OpenLinkInNewWindow:
    case ContextAction::DownloadLink:
    case ContextAction::OpenImageInNewWindow:
    case ContextAction::DownloadImage:
    case ContextAction::OpenFrameInNewWindow:
    case ContextAction::OpenMediaInNewWindow:
    case ContextAction::DownloadMedia:
    case ContextAction::Other:
      return false;
  }
  // Reached only for a value outside the listed enumerators, which is dropped.
  return false;
}

std::vector<std::size_t> kept_context_items(const std::vector<ContextAction>& items) {
  std::vector<std::size_t> kept;
  bool separatorPending = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == ContextAction::Separator) {
      // A separator with nothing kept before it is forgotten, and a run of separators sets the
      // flag only once.
      separatorPending = !kept.empty();
      continue;
    }
    if (!keeps_context_action(items[i])) continue;
    if (separatorPending) {
      // The separator that stood before this item's group.
      std::size_t sep = i;
      while (sep > 0 && items[sep] != ContextAction::Separator) --sep;
      kept.push_back(sep);
      separatorPending = false;
    }
    kept.push_back(i);
  }
  return kept;
}

}  // namespace deskshell
