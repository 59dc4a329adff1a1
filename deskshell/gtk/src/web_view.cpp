// Windows and web views from WindowSettings; the asset scheme, the bridge and
// capture permissions of every web view.
#include <libsoup/soup.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deskshell/asset_request.hpp>
#include <deskshell/media_policy.hpp>
#include <deskshell/url_text.hpp>
#include <deskshell/window_label.hpp>

#include "shell_impl.hpp"
#include "window_features.hpp"

namespace deskshell::gtk {
namespace {

constexpr const char* kHandlerName = "deskshell";

// ---- asset scheme ---------------------------------------------------------

struct SchemeBinding {
  Shell* shell;
};

void answer_scheme(WebKitURISchemeRequest* request, SchemeResponse response,
                   const std::string& allowOrigin) {
  if (response.contentType.empty()) response.contentType = "application/octet-stream";
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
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

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
  auto* binding = static_cast<SchemeBinding*>(data);
  Shell& shell = *binding->shell;
  SchemeRequest req;
  req.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  req.method = method ? method : "GET";
  // CORS answers name the origin the requesting web view was created with.
  std::string allowOrigin;
  if (WindowEntry* entry = shell.window_of_view(webkit_uri_scheme_request_get_web_view(request)))
    allowOrigin = url_origin(entry->startUrl);
  // Every request on the application origin is answered from the bundle;
  // without one, the same algorithm answers each path with its 500.
  static constexpr AssetBundle kNoBundle{{}, {}, {}, {}};
  const AssetBundle* bundle = shell.context().assets;
  SchemeResponse response = answer_asset_request(
      bundle ? *bundle : kNoBundle, shell.asset_scheme() + "://localhost", req.uri, allowOrigin);
  answer_scheme(request, std::move(response), allowOrigin);
}

// ---- bridge ---------------------------------------------------------------

gboolean on_script_message_cb(WebKitUserContentManager*, JSCValue* value,
                              WebKitScriptMessageReply* reply, gpointer view) noexcept {
  auto* shell = static_cast<Shell*>(g_object_get_data(G_OBJECT(view), "deskshell-shell"));
  if (!shell) return FALSE;
  shell->on_script_message(WEBKIT_WEB_VIEW(view), value, reply);
  return TRUE;
}

// ---- permissions ----------------------------------------------------------

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) noexcept {
  auto* shell = static_cast<Shell*>(data);
  bool grant = false;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    MediaRequest kind;
    kind.audio = webkit_user_media_permission_is_for_audio_device(media);
    kind.video = webkit_user_media_permission_is_for_video_device(media);
    kind.display = webkit_user_media_permission_is_for_display_device(media);
    const char* uri = webkit_web_view_get_uri(view);
    grant = grant_media_request(kind, uri ? uri : "", shell->asset_scheme());
  }
  if (grant)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

// ---- window signals -------------------------------------------------------

struct DestroyBinding {
  Shell* shell;
  std::string label;
};

void on_window_destroy(GtkWidget*, gpointer data) noexcept {
  auto* b = static_cast<DestroyBinding*>(data);
  b->shell->on_window_destroyed(b->label);
}

void free_destroy_binding(gpointer data, GClosure*) noexcept {
  delete static_cast<DestroyBinding*>(data);
}

void on_view_close(WebKitWebView* view, gpointer) noexcept {
  // A page's window.close(), or the automation session ending.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
}

#ifdef DESKSHELL_AUTOMATION
// Test builds: with DESKSHELL_REPORT_FIRST_PAINT set, the first animation
// frame of the first document prints "first-paint" on standard output (used
// by bench/startup). Shipped builds contain none of this.
constexpr const char* kFirstPaintScript =
    "requestAnimationFrame(function () { "
    "window.webkit.messageHandlers.deskshellFirstPaint.postMessage(''); });";

void on_first_paint(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) noexcept {
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::fputs("first-paint\n", stdout);
  std::fflush(stdout);
}
#endif

gboolean on_zoom_keys(GtkWidget* widget, GdkEventKey* event, gpointer) noexcept {
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  double level = webkit_web_view_get_zoom_level(view);
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      level = std::min(level * 1.1, 5.0);
      break;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      level = std::max(level / 1.1, 0.25);
      break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      level = 1.0;
      break;
    default:
      return FALSE;
  }
  webkit_web_view_set_zoom_level(view, level);
  return TRUE;
}

GdkPixbuf* pixbuf_from(const RgbaImage& image) {
  if (!image.consistent() || image.pixelWidth == 0) return nullptr;
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.pixelWidth),
                                int(image.pixelHeight), int(image.pixelWidth * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

std::string start_url_for(const std::string& scheme, const std::string& pagePath) {
  const std::string origin = scheme + "://localhost";
  if (pagePath.empty() || pagePath == "index.html" || pagePath == "/index.html") return origin;
  if (url_scheme(pagePath) == "http" || url_scheme(pagePath) == "https") return pagePath;
  return origin + (pagePath.front() == '/' ? "" : "/") + pagePath;
}

}  // namespace

Result<std::string> new_bridge_key();

WebKitWebContext* Shell::web_context_for(const WindowSettings& s) {
  const std::string key =
      s.privateBrowsing ? std::string("\x01private")
                        : s.webDataDirectory.value_or("") + "\x02" + s.proxyAddress.value_or("");
  if (auto it = webContexts_.find(key); it != webContexts_.end()) return it->second.get();

  GObjectRef<WebKitWebsiteDataManager> data;
  if (s.privateBrowsing) {
    data = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  } else {
    // Per-user directories are named after the application identifier.
    const std::string& id = context_.config.appIdentifier.empty() ? std::string("deskshell")
                                                                  : context_.config.appIdentifier;
    GCharPtr dataDir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    GCharPtr cacheDir(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    const char* base = s.webDataDirectory ? s.webDataDirectory->c_str() : dataDir.get();
    data = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", base, "base-cache-directory", cacheDir.get(), nullptr));
  }
  if (s.proxyAddress) {
    WebKitNetworkProxySettings* proxy =
        webkit_network_proxy_settings_new(s.proxyAddress->c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data.get(),
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  auto ctx = GObjectRef<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data.get()));
  webkit_web_context_register_uri_scheme(ctx.get(), parts_.assetScheme.c_str(), on_scheme_request,
                                         new SchemeBinding{this},
                                         [](gpointer p) { delete static_cast<SchemeBinding*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, parts_.assetScheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, parts_.assetScheme.c_str());
#ifdef DESKSHELL_AUTOMATION
  enable_automation(*this, ctx.get());
#endif
  WebKitWebContext* raw = ctx.get();
  webContexts_.emplace(key, std::move(ctx));
  return raw;
}

std::vector<InitScript> Shell::shell_scripts(const std::string& label) const {
  std::vector<InitScript> out;
  out.push_back({bootstrap_script(), true});
  out.push_back({bridge_script(bridgeKey_), true});
  out.push_back({metadata_script(label, label), true});
  out.push_back({core_script(), true});
  return out;
}

Result<void> Shell::create_window(const WindowSettings& s, std::vector<InitScript> extraScripts) {
  auto label = check_new_window_label(
      s.windowLabel, [&](std::string_view l) { return has_window(l); },
      [&](std::string_view l) {
        for (auto& [k, e] : windows_)
          if (k == l) return true;
        return false;
      });
  if (!label) return label.error();
  GtkWindow* parent = nullptr;
  if (s.parentWindow) {
    WindowEntry* p = window_by_label(*s.parentWindow);
    if (!p) return make_error("window not found: " + *s.parentWindow);
    parent = p->window;
  }

  auto entry = std::make_unique<WindowEntry>();
  entry->label = s.windowLabel;
  entry->settings = s;
  entry->startUrl = start_url_for(parts_.assetScheme, s.pagePath);

  // ---- web view ----
  WebKitWebContext* webContext = web_context_for(s);
  auto content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  std::vector<InitScript> scripts = shell_scripts(s.windowLabel);
  for (const Module& m : parts_.modules)
    if (!m.pageScript.source.empty()) scripts.push_back(m.pageScript);
  scripts.push_back({events_script(), true});
  scripts.push_back({print_script(), true});
  for (InitScript& extra : extraScripts) scripts.push_back(std::move(extra));
  for (const InitScript& script : scripts) {
    WebKitUserScript* us =
        webkit_user_script_new(script.source.c_str(),
                               script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                    : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), us);
    webkit_user_script_unref(us);
  }
#ifdef DESKSHELL_AUTOMATION
  if (std::getenv("DESKSHELL_REPORT_FIRST_PAINT")) {
    WebKitUserScript* us =
        webkit_user_script_new(kFirstPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), us);
    webkit_user_script_unref(us);
    webkit_user_content_manager_register_script_message_handler(content.get(),
                                                                "deskshellFirstPaint");
    g_signal_connect(content.get(), "script-message-received::deskshellFirstPaint",
                     G_CALLBACK(on_first_paint), nullptr);
  }
#endif
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content.get(), kHandlerName, nullptr))
    return make_error("the page-to-native bridge could not be registered");

  auto settings = GObjectRef<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), s.webInspector.value_or(false));
  webkit_settings_set_enable_javascript_markup(settings.get(), !s.scriptsDisabled);
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  if (s.customUserAgent) webkit_settings_set_user_agent(settings.get(), s.customUserAgent->c_str());
#ifdef DESKSHELL_AUTOMATION
  const bool automation = parts_.automation.enabled;
  // A fake microphone so tests under Xvfb can record.
  if (automation) webkit_settings_set_enable_mock_capture_devices(settings.get(), TRUE);
#endif
  // Reply audio arrives after a network round trip, long after the user's
  // gesture: without this policy play() would be refused.
  auto policies = GObjectRef<WebKitWebsitePolicies>::adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));

  const GType viewType = WEBKIT_TYPE_WEB_VIEW;
  gpointer created =
      g_object_new(viewType, "web-context", webContext, "user-content-manager", content.get(),
                   "settings", settings.get(), "website-policies", policies.get(),
#ifdef DESKSHELL_AUTOMATION
                   "is-controlled-by-automation", automation,
#endif
                   nullptr);
  auto* view = WEBKIT_WEB_VIEW(created);
  entry->webView = view;
  g_object_set_data(G_OBJECT(view), "deskshell-shell", this);
  g_signal_connect_object(content.get(), "script-message-with-reply-received::deskshell",
                          G_CALLBACK(on_script_message_cb), view, GConnectFlags(0));
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
  connect_edit_keys(view);
  if (s.zoomShortcuts) g_signal_connect(view, "key-press-event", G_CALLBACK(on_zoom_keys), nullptr);
  if (s.pageBackground) {
    GdkRGBA c{s.pageBackground->red / 255.0, s.pageBackground->green / 255.0,
              s.pageBackground->blue / 255.0, s.pageBackground->alpha / 255.0};
    webkit_web_view_set_background_color(view, &c);
  }

  // ---- window ----
  GtkWidget* widget = gtk_application_window_new(app_);
  auto* window = GTK_WINDOW(widget);
  entry->window = window;
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  gtk_window_set_title(window, s.windowTitle.c_str());
  gtk_window_set_decorated(window, s.systemFrame);
  gtk_window_set_resizable(window, s.canResize);
  gtk_window_set_deletable(window, s.canClose);
  gtk_window_set_accept_focus(window, s.acceptsFocus);
  gtk_window_set_focus_on_map(window, s.takeFocus);
  gtk_window_set_keep_above(window, s.keepAbove);
  gtk_window_set_keep_below(window, s.keepBelow);
  if (s.allSpaces) gtk_window_stick(window);
  if (parent) gtk_window_set_transient_for(window, parent);
  if (s.appearance != Appearance::FollowSystem)
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 s.appearance == Appearance::Dark, nullptr);
  if (s.transparentBackground) {
    GdkScreen* screen = gtk_widget_get_screen(widget);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, rgba);
    gtk_widget_set_app_paintable(widget, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  // Without a frame the window size is the inner size.
  gtk_window_set_default_size(window, int(std::lround(s.initialWidth)),
                              int(std::lround(s.initialHeight)));
  GdkGeometry hints{};
  int mask = 0;
  // The minimum size is the web view's size request rather than a geometry
  // hint: GTK adds a client-side decoration's shadow to a request, but
  // subtracts it from a hint on Wayland (800x500 would reach the compositor
  // as 748x448).
  if (s.minimumWidth || s.minimumHeight)
    gtk_widget_set_size_request(GTK_WIDGET(view),
                                s.minimumWidth ? int(std::lround(*s.minimumWidth)) : -1,
                                s.minimumHeight ? int(std::lround(*s.minimumHeight)) : -1);
  if (s.maximumWidth || s.maximumHeight) {
    hints.max_width = s.maximumWidth ? int(std::lround(*s.maximumWidth)) : G_MAXINT / 2;
    hints.max_height = s.maximumHeight ? int(std::lround(*s.maximumHeight)) : G_MAXINT / 2;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
  if (s.centerOnScreen)
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  else if (s.positionX && s.positionY)
    gtk_window_move(window, int(std::lround(*s.positionX)), int(std::lround(*s.positionY)));
  if (context_.windowIcon) {
    if (GdkPixbuf* icon = pixbuf_from(*context_.windowIcon)) {
      gtk_window_set_icon(window, icon);
      // Also the default icon: dialogs of the application (About) show it.
      gtk_window_set_default_icon(icon);
      g_object_unref(icon);
    }
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  connect_desktop_behaviour(
      app_, window, view, s, context_.config.appIdentifier,
      [this, label = s.windowLabel](std::string_view event, const nlohmann::json& payload) {
        emit_to_listeners(std::string(event), payload, &label);
      });
  g_signal_connect_data(window, "destroy", G_CALLBACK(on_window_destroy),
                        new DestroyBinding{this, s.windowLabel}, free_destroy_binding,
                        GConnectFlags(0));

  const std::string startUrl = entry->startUrl;
  windows_.emplace(s.windowLabel, std::move(entry));
  webkit_web_view_load_uri(view, startUrl.c_str());
  if (s.startMaximized) gtk_window_maximize(window);
  if (s.startFullscreen) gtk_window_fullscreen(window);
  if (s.startVisible) {
    gtk_widget_show_all(widget);
    if (s.takeFocus) gtk_window_present(window);
  } else {
    gtk_widget_show(GTK_WIDGET(view));
  }
  return {};
}

void Shell::on_script_message(WebKitWebView* view, JSCValue* value,
                              WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  Reply answer([reply, js](bool ok, std::string payload) {
    if (ok) {
      JSCValue* result = jsc_value_new_from_json(js, payload.c_str());
      if (result) {
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
      } else {
        webkit_script_message_reply_return_error_message(reply, "answer is not valid JSON");
      }
    } else {
      webkit_script_message_reply_return_error_message(reply, payload.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  });

  CallSource source;
  const char* uri = webkit_web_view_get_uri(view);
  source.pageUrl = uri ? uri : "";
  if (WindowEntry* entry = window_of_view(view)) {
    source.windowLabel = entry->label;
    source.webViewLabel = entry->label;
  }
  if (!jsc_value_is_string(value)) {
    answer.reject("bridge message must be a JSON text");
    return;
  }
  GCharPtr text(jsc_value_to_string(value));
  router_.route_text(text.get() ? std::string_view(text.get()) : std::string_view(), bridgeKey_,
                     std::move(source), std::move(answer));
}

}  // namespace deskshell::gtk
