// The link opener module. Its page script hands links meant for a new window
// to `opener.open_url`; the operation checks the URL against the scope of
// the grants that admitted the call and launches the desktop's default
// handler for exactly the checked, serialized URL. No shell is involved:
// the URL is never a command line. A page may hand over only a few links
// a second.
#include <gio/gio.h>

#include <deskshell/launch_url.hpp>
#include <deskshell/page_args.hpp>
#include <deskshell/rate_limit.hpp>

#include "deskshell/gtk/handles.hpp"
#include "deskshell/gtk/shell.hpp"

namespace deskshell::scripts {
extern const std::string_view link_opener;
}

namespace deskshell::gtk {
namespace {

constexpr const char* kModule = "opener";

void on_launched(GObject*, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
  GErrorPtr error;
  if (g_app_info_launch_default_for_uri_finish(result, error.out()))
    reply->resolve(nullptr);
  else
    reply->reject(std::string("failed to open URL: ") +
                  (error ? error.get()->message : "unknown error"));
}

void open_url(Invocation& call, const Scopes& scopes, RateLimiter& launches) {
  auto args = PageArgs::of(call);
  const std::string* text = args ? args->string("url") : nullptr;
  if (!text) return call.reply.reject("open_url needs a text `url`");
  // The text handed to the desktop is the one the scope saw: the parsed and
  // serialized URL, never the page's raw text.
  auto url = checked_url_to_launch(scopes, *text);
  if (!url) return call.reply.reject(url.error().message);
  if (!launches.admit(call.source.webViewLabel))
    return call.reply.reject(launch_rate_refusal_text());
  // Launching may take a while (a portal, a browser start): answer when done.
  g_app_info_launch_default_for_uri_async(url->c_str(), nullptr, nullptr, on_launched,
                                          new Reply(call.reply));
}

}  // namespace

Result<Module> link_opener_module() {
  Module m;
  m.name = kModule;
  m.pageScript = {std::string(scripts::link_opener), true};
  auto launches = std::make_shared<RateLimiter>(kLaunchBurst, kLaunchInterval);
  m.operations.emplace_back("opener.open_url", [launches](Invocation& call, const Scopes& scopes) {
    open_url(call, scopes, *launches);
  });
  m.startup = [](App& app) -> Result<void> {
    const auto& ext = app.context().config.extensionSettings;
    auto it = ext.find(kModule);
    app.store_module_state(kModule, it == ext.end() ? nlohmann::json::object() : it->second);
    return {};
  };
  if (m.pageScript.source.empty()) return make_error("link opener page script is empty");
  return m;
}

}  // namespace deskshell::gtk
