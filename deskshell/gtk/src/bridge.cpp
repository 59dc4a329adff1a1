/*
 * Connects each web view's "deskshell" script messages to the CommandRouter. register_handler must
 * run on a view's content manager before connect, since the detailed
 * "script-message-with-reply-received::deskshell" signal only fires for a registered handler name.
 * connect stores this Bridge on the view, and on_message reads it back from there. route wraps
 * WebKit's reply in a Reply, adds the caller's URL and labels, and passes the message text and the
 * per-run key to the router. new_bridge_key makes that key.
 */
#include "bridge.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "webkit_handles.hpp"

namespace deskshell::gtk {
namespace {

constexpr const char* kHandlerName = "deskshell";
constexpr const char* kBridgeKey = "deskshell-bridge";

// The page's pending promise; answered once from the Reply's sink.
struct PendingAnswer {
  ScriptReplyPtr reply;
  GObjectRef<JSCContext> js;

  void answer(bool ok, const std::string& payload) const {
    if (!ok) {
      webkit_script_message_reply_return_error_message(reply.get(), payload.c_str());
      return;
    }
    // The payload is parsed as JSON in the page's own JS context. For example, "{\"n\":1}"
    // resolves the promise with an object, while a payload that does not parse rejects it with an
    // error message.
    auto result = GObjectRef<JSCValue>::adopt(jsc_value_new_from_json(js.get(), payload.c_str()));
    if (result)
      webkit_script_message_reply_return_value(reply.get(), result.get());
    else
      webkit_script_message_reply_return_error_message(reply.get(), "answer is not valid JSON");
  }
};

}  // namespace

Result<void> Bridge::register_handler(WebKitUserContentManager* content) const {
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                              nullptr))
    return make_error("the page-to-native bridge could not be registered");
  return {};
}

void Bridge::connect(WebKitUserContentManager* content, WebKitWebView* view) {
  g_object_set_data(G_OBJECT(view), kBridgeKey, this);
  connect_signal_while_alive(content, "script-message-with-reply-received::deskshell", on_message,
                             view);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, WebKitWebView* view) noexcept {
  // This is the pointer connect stored under kBridgeKey. Without it, FALSE leaves the message
  // unhandled. TRUE tells WebKit the reply will be answered, possibly after this handler returns.
  const auto* self = static_cast<const Bridge*>(g_object_get_data(G_OBJECT(view), kBridgeKey));
  if (!self) return FALSE;
  self->route(view, value, reply);
  return TRUE;
}

void Bridge::route(WebKitWebView* view, JSCValue* value, WebKitScriptMessageReply* reply) const {
  // The signal only lends the reply. This extra reference, held by ScriptReplyPtr, keeps it alive
  // until the Reply answers it later.
  webkit_script_message_reply_ref(reply);
  auto pending = std::make_shared<PendingAnswer>(PendingAnswer{
      ScriptReplyPtr(reply), GObjectRef<JSCContext>::retain(jsc_value_get_context(value))});
  // A shared PendingAnswer lets every copy of the Reply that the router makes reach the same reply
  // object.
  Reply answer([pending](bool ok, std::string payload) { pending->answer(ok, payload); });

  CallSource source;
  const char* uri = webkit_web_view_get_uri(view);
  source.pageUrl = uri ? uri : "";
  // Views missing from the registry route with empty labels. A registered view uses its entry's
  // label as both the window label and the web view label.
  if (const WindowEntry* entry = windows_.of_view(view)) {
    source.windowLabel = entry->label;
    source.webViewLabel = entry->label;
  }
  // Only string messages are routed. Any other JS value is rejected before the router sees it.
  if (!jsc_value_is_string(value)) {
    answer.reject("bridge message must be a JSON text");
    return;
  }
  GCharPtr text(jsc_value_to_string(value));
  // A null conversion is routed as empty text, so the router decides how to answer it.
  router_.route_text(text.get() ? std::string_view(text.get()) : std::string_view(), key_,
                     std::move(source), std::move(answer));
}

Result<std::string> new_bridge_key() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // Loops on short reads and on EINTR. Any other error fails the whole key instead of using fewer
  // random bytes.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(std::string("no random bytes for the bridge key: ") + std::strerror(errno));
    }
    got += std::size_t(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string key;
  // Each byte becomes two lowercase hex digits, high nibble first. For example, 0xA3 gives "a3",
  // so the 16 bytes give a 32-character key.
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

}  // namespace deskshell::gtk
