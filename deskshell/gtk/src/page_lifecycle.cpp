#include "page_lifecycle.hpp"

#include <deskshell/crash_recovery.hpp>

#include "deskshell/gtk/handles.hpp"

namespace deskshell::gtk {
namespace {

struct Lifecycle {
  PageLifecycleHooks hooks;
  CrashRecovery recovery;
  // The error page was asked for and its load has not committed yet / it
  // is on screen: the next commit after it is the user's retry.
  bool errorPageLoading = false;
  bool errorPageShown = false;
};

void free_lifecycle(gpointer data) noexcept {
  delete static_cast<Lifecycle*>(data);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, Lifecycle* self) noexcept {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // WebKit reports no load events for navigations within one document
  // (fragments, history.pushState), so every commit is another document.
  if (self->hooks.newDocument) self->hooks.newDocument();
  if (self->errorPageLoading) {
    self->errorPageLoading = false;
    self->errorPageShown = true;
  } else if (self->errorPageShown) {
    self->errorPageShown = false;
    self->recovery.on_retry();
  }
}

const char* reason_text(WebKitWebProcessTerminationReason reason) noexcept {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "ended unexpectedly";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the shell";
  }
  return "ended";
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               Lifecycle* self) noexcept {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    g_message("%s", ("the web process of web view " + self->hooks.webViewLabel + " " +
                     reason_text(reason))
                        .c_str());
    return;
  }
  const CrashAction action = self->recovery.on_crash();
  g_warning("%s", crash_log_text(self->hooks.webViewLabel, reason_text(reason), action).c_str());
  // The page is gone with its process: nothing it held may outlive it.
  if (self->hooks.newDocument) self->hooks.newDocument();
  if (action == CrashAction::ReloadStartPage) {
    self->errorPageLoading = self->errorPageShown = false;
    webkit_web_view_load_uri(view, self->hooks.startUrl.c_str());
  } else {
    self->errorPageLoading = true;
    self->errorPageShown = false;
    webkit_web_view_load_html(view, crash_error_page(self->hooks.startUrl).c_str(), nullptr);
  }
}

}  // namespace

void watch_page_lifecycle(WebKitWebView* view, PageLifecycleHooks hooks) {
  // One state for both handlers, owned by the web view.
  auto* self = new Lifecycle{std::move(hooks), CrashRecovery{}};
  g_object_set_data_full(G_OBJECT(view), "deskshell-page-lifecycle", self, free_lifecycle);
  connect_signal(view, "load-changed", on_load_changed, self);
  connect_signal(view, "web-process-terminated", on_web_process_terminated, self);
}

}  // namespace deskshell::gtk
