// Builds with DESKSHELL_AUTOMATION only. WebKitWebDriver starts a session on
// the web context; the shell names itself after the session's browserName
// and hands over its one web view. Test tools may also ask for a fake
// microphone and for a "first-paint" line on standard output (bench/startup).
#include <cstdio>
#include <string>

#include "automation_hook.hpp"
#include "webkit_handles.hpp"

namespace deskshell::gtk {
namespace {

constexpr const char* kFirstPaintScript =
    "requestAnimationFrame(function () { "
    "window.webkit.messageHandlers.deskshellFirstPaint.postMessage(''); });";

class DriverHook final : public RemoteControlHook {
 public:
  DriverHook(RemoteControlOptions options, const WindowRegistry& windows, SemanticVersion version)
      : options_(std::move(options)), windows_(windows), version_(version) {}

  void web_context_created(WebKitWebContext* context) override {
    // Only one context may allow automation.
    if (bound_ || !options_.enabled) return;
    bound_ = true;
    webkit_web_context_set_automation_allowed(context, TRUE);
    connect_signal(context, "automation-started", on_started, this);
  }

  void web_view_parts(WebKitSettings* settings, WebKitUserContentManager* content,
                      PropertyList& properties) override {
    if (options_.reportFirstPaint) {
      UserScriptPtr script(
          webkit_user_script_new(kFirstPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
      webkit_user_content_manager_add_script(content, script.get());
      webkit_user_content_manager_register_script_message_handler(content, "deskshellFirstPaint");
      connect_signal(content, "script-message-received::deskshellFirstPaint", on_first_paint, this);
    }
    // A fake microphone so tests under Xvfb can record, unless the test brings
    // an audio server of its own.
    if (options_.enabled && !options_.realCaptureDevices)
      webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    properties.add_boolean("is-controlled-by-automation", options_.enabled);
  }

 private:
  static void on_started(WebKitWebContext*, WebKitAutomationSession* session,
                         DriverHook* self) noexcept {
    ApplicationInfoPtr info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), self->options_.browserName.c_str());
    webkit_application_info_set_version(info.get(), guint64(self->version_.major),
                                        guint64(self->version_.minor),
                                        guint64(self->version_.patch));
    webkit_automation_session_set_application_info(session, info.get());
    connect_signal(session, "create-web-view", on_create_web_view, self);
  }

  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, DriverHook* self) noexcept {
    const WindowEntry* first = self->windows_.first();
    return first ? first->webView : nullptr;
  }

  static void on_first_paint(WebKitUserContentManager*, WebKitJavascriptResult*,
                             DriverHook* self) noexcept {
    if (self->firstPaintReported_) return;
    self->firstPaintReported_ = true;
    std::fputs("first-paint\n", stdout);
    std::fflush(stdout);
  }

  RemoteControlOptions options_;
  const WindowRegistry& windows_;
  SemanticVersion version_;
  bool bound_ = false;
  bool firstPaintReported_ = false;
};

}  // namespace

std::unique_ptr<RemoteControlHook> make_remote_control_hook(const RemoteControlOptions& options,
                                                            const WindowRegistry& windows,
                                                            const SemanticVersion& version) {
  return std::make_unique<DriverHook>(options, windows, version);
}

}  // namespace deskshell::gtk
