// WebKitWebDriver support, compiled only into automation builds. The driver
// starts a session on the web context; the shell names itself after the
// session's browserName and hands over its one web view.
#include "shell_impl.hpp"

namespace deskshell::gtk {

#ifdef DESKSHELL_AUTOMATION
namespace {

struct AutomationBinding {
  Shell* shell;
  std::string name;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) noexcept {
  auto* b = static_cast<AutomationBinding*>(data);
  for (const auto& [label, entry] : b->shell->windows()) return entry->webView;
  return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                           gpointer data) noexcept {
  auto* b = static_cast<AutomationBinding*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, b->name.c_str());
  const auto& v = b->shell->context().identity.semanticVersion;
  webkit_application_info_set_version(info, guint64(v.major), guint64(v.minor), guint64(v.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), b);
}

}  // namespace

void enable_automation(Shell& shell, WebKitWebContext* context) {
  static bool bound = false;  // only one context may allow automation
  if (bound || !shell.automation_options().enabled) return;
  bound = true;
  webkit_web_context_set_automation_allowed(context, TRUE);
  auto* binding = new AutomationBinding{&shell, shell.automation_options().browserName};
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), binding);
}
#endif  // DESKSHELL_AUTOMATION

}  // namespace deskshell::gtk
