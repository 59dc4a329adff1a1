// The engine's context menu, filtered: nothing in it navigates or reloads
// the shell page. Editable fields keep their editing items and gain Undo
// and Redo (the engine offers none); a plain spot of the page, where only
// Back, Forward, Stop and Reload would be left, shows no menu at all.
#include <deskshell/context_menu_filter.hpp>

#include "window_features.hpp"

namespace deskshell::gtk {
namespace {

// Translates WebKit's stock actions into the core's ContextAction so kept_context_items can decide
// what stays. Separators are checked first. Related engine actions collapse into one value: video
// and audio share the media actions, play and pause are one toggle, and the font and style items
// all count as FontMenu. Any unlisted action becomes Other.
ContextAction action_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return ContextAction::Separator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return ContextAction::GoBack;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return ContextAction::GoForward;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return ContextAction::Stop;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return ContextAction::Reload;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return ContextAction::OpenLink;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      return ContextAction::OpenLinkInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return ContextAction::DownloadLink;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      return ContextAction::OpenImageInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      return ContextAction::DownloadImage;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      return ContextAction::OpenFrameInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return ContextAction::OpenMediaInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return ContextAction::DownloadMedia;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return ContextAction::Cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return ContextAction::Copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return ContextAction::Paste;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return ContextAction::PasteAsPlainText;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return ContextAction::Delete;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return ContextAction::SelectAll;
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return ContextAction::InsertEmoji;
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
      return ContextAction::InputMethods;
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
      return ContextAction::UnicodeControl;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      return ContextAction::SpellingGuess;
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      return ContextAction::NoGuessesFound;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      return ContextAction::IgnoreSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return ContextAction::LearnSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return ContextAction::IgnoreGrammar;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return ContextAction::CopyLink;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      return ContextAction::CopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
      return ContextAction::CopyImageAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
      return ContextAction::CopyMediaAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
      return ContextAction::MediaPlayPause;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
      return ContextAction::MediaMute;
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
      return ContextAction::MediaControls;
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
      return ContextAction::MediaLoop;
    case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
      return ContextAction::MediaFullscreen;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return ContextAction::InspectElement;
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
      return ContextAction::FontMenu;
    default:
      return ContextAction::Other;
  }
}

// One handler serves both actions and picks the command by action name. "undo" runs Undo, and any
// other name runs Redo, so only the two names editing_item is given reach here.
void run_editing(GSimpleAction* action, GVariant*, WebKitWebView* view) noexcept {
  const char* name = g_action_get_name(G_ACTION(action));
  webkit_web_view_execute_editing_command(
      view, g_str_equal(name, "undo") ? WEBKIT_EDITING_COMMAND_UNDO : WEBKIT_EDITING_COMMAND_REDO);
}

// Each call makes a fresh action named `name`, tied to `view` for as long as the view lives.
// `label` is used as the item's mnemonic text, e.g. "_Undo".
WebKitContextMenuItem* editing_item(WebKitWebView* view, const char* name, const char* label) {
  auto action = GObjectRef<GSimpleAction>::adopt(g_simple_action_new(name, nullptr));
  connect_signal_while_alive(action.get(), "activate", run_editing, view);
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), label, nullptr);
}

// Shows the engine's menu minus whatever kept_context_items drops. Editable spots also get Undo
// and Redo in front.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) noexcept {
  // Items and their actions are gathered in two parallel vectors. This way the indexes
  // kept_context_items returns select the matching WebKit items.
  std::vector<WebKitContextMenuItem*> items;
  std::vector<ContextAction> actions;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    items.push_back(item);
    actions.push_back(action_of(item));
  }
  const std::vector<std::size_t> kept = kept_context_items(actions);
  // Turns the kept indexes into a mask. For example, with 4 items and kept = {1, 3}, the mask is
  // false, true, false, true, so items 2 and 0 are removed.
  std::vector<bool> keep(items.size(), false);
  for (std::size_t i : kept) keep[i] = true;
  // Walks from the last index down. Items are removed by the pointers collected before any
  // removal, so the menu shrinking does not change which item goes.
  for (std::size_t i = items.size(); i-- > 0;)
    if (!keep[i]) webkit_context_menu_remove(menu, items[i]);

  // Prepending in reverse gives Undo, Redo, a separator, then the kept items. The separator is
  // only added when kept items follow it, so an editable field with nothing else kept shows just
  // Undo and Redo.
  if (webkit_hit_test_result_context_is_editable(hit)) {
    if (!kept.empty()) webkit_context_menu_prepend(menu, webkit_context_menu_item_new_separator());
    webkit_context_menu_prepend(menu, editing_item(view, "redo", "_Redo"));
    webkit_context_menu_prepend(menu, editing_item(view, "undo", "_Undo"));
  }
  // TRUE: nothing is left worth showing.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

// Connected with default flags. The handler's return value decides whether the menu appears at
// all.
void connect_context_menu_filter(WebKitWebView* view) {
  connect_signal(view, "context-menu", on_context_menu);
}

}  // namespace deskshell::gtk
