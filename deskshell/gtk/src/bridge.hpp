#pragma once
// The native end of the page-to-native bridge: the "deskshell" script
// message handler of every web view hands each message, with the caller's
// URL and labels, to the core's CommandRouter and answers the page's promise
// from the Reply.
#include <webkit2/webkit2.h>

#include <deskshell/command_router.hpp>
#include <deskshell/result.hpp>
#include <string>

#include "window_registry.hpp"

namespace deskshell::gtk {

class Bridge {
 public:
  Bridge(const CommandRouter& router, std::string key, const WindowRegistry& windows)
      : router_(router), key_(std::move(key)), windows_(windows) {}
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The per-run key the bridge script carries.
  const std::string& key() const { return key_; }
  // Registers the message handler in a new web view's content manager.
  Result<void> register_handler(WebKitUserContentManager* content) const;
  // Takes the messages of `view` (made with `content`) while it lives.
  void connect(WebKitUserContentManager* content, WebKitWebView* view);

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, WebKitWebView* view) noexcept;
  void route(WebKitWebView* view, JSCValue* value, WebKitScriptMessageReply* reply) const;

  const CommandRouter& router_;
  std::string key_;
  const WindowRegistry& windows_;
};

// Random bytes from the kernel's CSPRNG, as hex; fails rather than degrade.
Result<std::string> new_bridge_key();

}  // namespace deskshell::gtk
