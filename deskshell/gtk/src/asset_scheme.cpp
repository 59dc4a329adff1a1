#include "asset_scheme.hpp"

#include <libsoup/soup.h>

#include <deskshell/asset_request.hpp>
#include <deskshell/url_text.hpp>

#include "deskshell/gtk/handles.hpp"

namespace deskshell::gtk {
namespace {

void finish(WebKitURISchemeRequest* request, SchemeResponse response,
            const std::string& allowOrigin) {
  if (response.contentType.empty()) response.contentType = "application/octet-stream";
  GBytesPtr bytes(g_bytes_new(response.body.data(), response.body.size()));
  auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto answer = GObjectRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), gint64(response.body.size())));
  const char* reason = soup_status_get_phrase(guint(response.status));
  webkit_uri_scheme_response_set_status(answer.get(), guint(response.status), reason ? reason : "");
  // WebKit needs the type here as well as in the headers: without it the
  // main document does not load and fetch() sees no type.
  webkit_uri_scheme_response_set_content_type(answer.get(), response.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  bool hasType = false, hasAllow = false;
  for (const auto& [name, value] : response.headers) {
    hasType = hasType || g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0;
    hasAllow = hasAllow || g_ascii_strcasecmp(name.c_str(), "Access-Control-Allow-Origin") == 0;
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  if (!hasType) soup_message_headers_append(headers, "Content-Type", response.contentType.c_str());
  if (!hasAllow && !allowOrigin.empty())
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", allowOrigin.c_str());
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace

void AssetScheme::register_on(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, scheme_.c_str(), on_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme_.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme_.c_str());
}

void AssetScheme::on_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
  const auto& self = *static_cast<const AssetScheme*>(data);
  SchemeRequest req;
  req.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  req.method = method ? method : "GET";
  // CORS answers name the origin the requesting web view was created with.
  std::string allowOrigin;
  if (const WindowEntry* entry =
          self.windows_.of_view(webkit_uri_scheme_request_get_web_view(request)))
    allowOrigin = url_origin(entry->startUrl);
  // Every request on the application origin is answered from the bundle;
  // without one, the same algorithm answers each path with its 500.
  static constexpr AssetBundle kNoBundle{{}, {}, {}, {}};
  SchemeResponse response = answer_asset_request(self.bundle_ ? *self.bundle_ : kNoBundle,
                                                 self.origin(), req.uri, allowOrigin);
  finish(request, std::move(response), allowOrigin);
}

}  // namespace deskshell::gtk
