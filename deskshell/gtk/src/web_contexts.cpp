/*
 * Builds WebKit web contexts and caches them by window settings. for_settings turns the private
 * flag, data directory and proxy into a key and returns the cached context on a hit. On a miss it
 * builds a website data manager through data_manager, wraps it in a new context, registers the
 * asset scheme and the remote-control hook on it, and stores it. Windows with equal settings
 * therefore share storage for as long as this object lives.
 */
#include "web_contexts.hpp"

#include "webkit_handles.hpp"

namespace deskshell::gtk {

GObjectRef<WebKitWebsiteDataManager> WebContexts::data_manager(const WindowSettings& s) const {
  GObjectRef<WebKitWebsiteDataManager> data;
  if (s.privateBrowsing) {
    data = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  } else {
    // Per-user directories are named after the application identifier.
    const std::string id = appIdentifier_.empty() ? std::string("deskshell") : appIdentifier_;
    GCharPtr dataDir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    GCharPtr cacheDir(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    // An explicit web data directory replaces only the data directory; the cache still goes under
    // the user cache directory.
    const char* base = s.webDataDirectory ? s.webDataDirectory->c_str() : dataDir.get();
    data = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", base, "base-cache-directory", cacheDir.get(), nullptr));
  }
  // The proxy applies to ephemeral managers too.
  if (s.proxyAddress) {
    ProxySettingsPtr proxy(webkit_network_proxy_settings_new(s.proxyAddress->c_str(), nullptr));
    webkit_website_data_manager_set_network_proxy_settings(
        data.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy.get());
  }
  return data;
}

WebKitWebContext* WebContexts::for_settings(const WindowSettings& s) {
  // All private windows share one key, whatever their directory or proxy. Every other key contains
  // \x02, so it can never equal the private one. Directory "/d" with no proxy gives "/d\x02".
  const std::string key =
      s.privateBrowsing ? std::string("\x01private")
                        : s.webDataDirectory.value_or("") + "\x02" + s.proxyAddress.value_or("");
  if (auto it = contexts_.find(key); it != contexts_.end()) return it->second.get();
  auto data = data_manager(s);
  auto context = GObjectRef<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data.get()));
  // Registration happens before the context is handed out, so the first view on it already answers
  // the asset scheme.
  scheme_.register_on(context.get());
  remoteControl_.web_context_created(context.get());
  // The pointer is taken before the move; the map then holds the context's only reference.
  WebKitWebContext* raw = context.get();
  contexts_.emplace(key, std::move(context));
  return raw;
}

}  // namespace deskshell::gtk
