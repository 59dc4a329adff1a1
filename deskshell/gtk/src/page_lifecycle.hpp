#pragma once
// What happens to a web view between documents: when it commits a load of
// another document, what the previous page held is released; when its web
// process dies, the death is logged and the start page comes back (once;
// a second death soon after shows a built-in error page instead, see
// deskshell/crash_recovery.hpp).
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace deskshell::gtk {

struct PageLifecycleHooks {
  std::string webViewLabel;
  std::string startUrl;
  // Called on every committed load of a new document.
  std::function<void()> newDocument;
};

// Connects the web view's signals; the hooks live as long as the web view.
void watch_page_lifecycle(WebKitWebView* view, PageLifecycleHooks hooks);

}  // namespace deskshell::gtk
