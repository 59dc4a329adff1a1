#pragma once
// Which of the web engine's context-menu items a shell window keeps. The
// shell page is the whole application: an item that navigates or reloads it
// (Back, Forward, Stop, Reload, opening a link, image or frame in this or a
// new window, downloads) would throw the conversation away, so only items
// that act on text, the clipboard, spelling and media in place survive.
#include <cstddef>
#include <vector>

namespace deskshell {

// The engine's stock actions, by what they do; Other covers anything the
// backend cannot name (always dropped).
enum class ContextAction {
  Separator,
  // navigation and loading: never kept
  GoBack,
  GoForward,
  Stop,
  Reload,
  OpenLink,
  OpenLinkInNewWindow,
  DownloadLink,
  OpenImageInNewWindow,
  DownloadImage,
  OpenFrameInNewWindow,
  OpenMediaInNewWindow,
  DownloadMedia,
  // editing and clipboard
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  PasteAsPlainText,
  Delete,
  SelectAll,
  InsertEmoji,
  InputMethods,
  UnicodeControl,
  // spelling
  SpellingGuess,
  NoGuessesFound,
  IgnoreSpelling,
  LearnSpelling,
  IgnoreGrammar,
  // copies that do not navigate
  CopyLink,
  CopyImage,
  CopyImageAddress,
  CopyMediaAddress,
  // media in place
  MediaPlayPause,
  MediaMute,
  MediaControls,
  MediaLoop,
  MediaFullscreen,
  // developer tools, present only when the inspector is enabled
  InspectElement,
  // the font and text-direction submenus of rich editors
  FontMenu,
  Other,
};

bool keeps_context_action(ContextAction action) noexcept;

// Indices of the items to show, in order: every kept action, with
// separators only between two kept groups (none leading, trailing or
// doubled). Empty means no menu at all.
std::vector<std::size_t> kept_context_items(const std::vector<ContextAction>& items);

}  // namespace deskshell
