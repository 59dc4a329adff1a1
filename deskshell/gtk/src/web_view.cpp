// Web views and their windows from WindowSettings.
#include "web_view.hpp"

#include <algorithm>
#include <cmath>
#include <deskshell/media_policy.hpp>
#include <deskshell/url_text.hpp>

#include "default_menu.hpp"
#include "gobject_properties.hpp"
#include "webkit_handles.hpp"
#include "window_features.hpp"

namespace deskshell::gtk {
namespace {

// ---- web view -------------------------------------------------------------

GObjectRef<WebKitUserContentManager> new_content_manager(const std::vector<InitScript>& scripts) {
  // Every script runs at document start. With mainFrameOnly it runs in the top frame only,
  // otherwise in every frame. The null allow and block lists put no URL restriction on it.
  auto content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (const InitScript& script : scripts) {
    UserScriptPtr user(
        webkit_user_script_new(script.source.c_str(),
                               script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                    : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), user.get());
  }
  return content;
}

GObjectRef<WebKitSettings> new_settings(const WindowSettings& s, AccelerationPolicy acceleration) {
  auto settings = GObjectRef<WebKitSettings>::adopt(webkit_settings_new());
  // Acceleration is only changed for Never; any other policy keeps WebKit's default.
  if (acceleration == AccelerationPolicy::Never)
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The inspector stays off unless the settings explicitly turn it on.
  webkit_settings_set_enable_developer_extras(settings.get(), s.webInspector.value_or(false));
  webkit_settings_set_enable_javascript_markup(settings.get(), !s.scriptsDisabled);
  // Media streams are always enabled here; on_permission_request decides each capture request.
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  if (s.customUserAgent) webkit_settings_set_user_agent(settings.get(), s.customUserAgent->c_str());
  return settings;
}

struct PermissionPolicy {
  std::string assetScheme;
};

// Only user-media requests can be granted; every other permission request is denied. Returning
// TRUE marks the request as handled, so WebKit applies no default. A view with no URI yet is
// judged as the empty string.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               PermissionPolicy* policy) noexcept {
  bool grant = false;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    MediaRequest kind;
    kind.audio = webkit_user_media_permission_is_for_audio_device(media);
    kind.video = webkit_user_media_permission_is_for_video_device(media);
    kind.display = webkit_user_media_permission_is_for_display_device(media);
    const char* uri = webkit_web_view_get_uri(view);
    grant = grant_media_request(kind, uri ? uri : "", policy->assetScheme);
  }
  if (grant)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

// Destroying the toplevel also destroys the view inside it. A view not placed in a window is its
// own toplevel, so nothing happens.
void on_view_close(WebKitWebView* view, gpointer) noexcept {
  // A page's window.close(), or the automation session ending.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
}

// Each step multiplies or divides by 1.1, clamped to 0.25..5.0. From 1.0, two steps in give 1.21;
// from 4.8, one more gives 5.28, clamped to 5.0. Keys not listed return FALSE, so the page still
// receives them.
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

void connect_view_signals(WebKitWebView* view, const WindowSettings& s,
                          const std::string& assetScheme) {
  // The policy object travels with the connection and gives the handler the asset scheme for every
  // request.
  connect_signal(view, "permission-request", on_permission_request,
                 std::make_unique<PermissionPolicy>(PermissionPolicy{assetScheme}));
  connect_signal(view, "close", on_view_close);
  connect_edit_keys(view);
  // Zoom keys are only intercepted when the settings ask for them; otherwise Ctrl+plus and similar
  // keys reach the page.
  if (s.zoomShortcuts) connect_signal(view, "key-press-event", on_zoom_keys);
}

GdkRGBA rgba_of(const Colour& c) {
  // Channels go from 0..255 to 0..1, so 255 becomes 1.0 and 51 becomes 0.2.
  return {c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
}

// ---- window ---------------------------------------------------------------

GObjectRef<GdkPixbuf> pixbuf_from(const RgbaImage& image) {
  // An inconsistent or zero-width image gives an empty reference, and callers then skip the icon.
  // Rows are packed 8-bit RGBA with no padding, so a 16-pixel-wide image has a 64-byte rowstride.
  // The pixbuf keeps its own reference to the bytes.
  if (!image.consistent() || image.pixelWidth == 0) return {};
  GBytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
  return GObjectRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, int(image.pixelWidth),
                                int(image.pixelHeight), int(image.pixelWidth * 4)));
}

void apply_window_flags(GtkWindow* window, const WindowSettings& s, GtkWindow* parent) {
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
  // The dark-theme preference sits on the default GtkSettings, which the whole process shares, so
  // it affects every window. FollowSystem leaves it untouched.
  if (s.appearance != Appearance::FollowSystem)
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 s.appearance == Appearance::Dark, nullptr);
}

void make_transparent(GtkWindow* window, WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkScreen* screen = gtk_widget_get_screen(widget);
  // The RGBA visual is set only when the screen offers one. It must be chosen before the window is
  // realized, which is why new_toplevel calls this before anything shows the window.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, rgba);
  gtk_widget_set_app_paintable(widget, TRUE);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

void apply_geometry(GtkWindow* window, WebKitWebView* view, const WindowSettings& s) {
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
    // When only one maximum is given, the other is set to G_MAXINT / 2 so it never limits the
    // window. A width of 1200 alone gives a hint of 1200 by G_MAXINT / 2.
    hints.max_width = s.maximumWidth ? int(std::lround(*s.maximumWidth)) : G_MAXINT / 2;
    hints.max_height = s.maximumHeight ? int(std::lround(*s.maximumHeight)) : G_MAXINT / 2;
    mask |= GDK_HINT_MAX_SIZE;
  }
  // Geometry hints are only sent when some maximum was set.
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
  // Centering overrides any position. A position needs both X and Y; either alone is ignored.
  if (s.centerOnScreen)
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  else if (s.positionX && s.positionY)
    gtk_window_move(window, int(std::lround(*s.positionX)), int(std::lround(*s.positionY)));
}

}  // namespace

std::string start_url_for(const std::string& origin, const std::string& pagePath) {
  if (pagePath.empty() || pagePath == "index.html" || pagePath == "/index.html") return origin;
  if (url_scheme(pagePath) == "http" || url_scheme(pagePath) == "https") return pagePath;
  return origin + (pagePath.front() == '/' ? "" : "/") + pagePath;
}

// The context, content manager and settings are all prepared before the view exists. If the bridge
// cannot register its handler, an error is returned before any view is made, and the local
// references release everything built so far.
Result<WebKitWebView*> new_web_view(const WindowSettings& s, const std::vector<InitScript>& scripts,
                                    const WebViewParts& parts) {
  WebKitWebContext* webContext = parts.contexts.for_settings(s);
  auto content = new_content_manager(scripts);
  auto settings = new_settings(s, parts.acceleration);
  PropertyList properties;
  parts.remoteControl.web_view_parts(settings.get(), content.get(), properties);
  if (auto registered = parts.bridge.register_handler(content.get()); !registered)
    return registered.error();
  // Reply audio arrives after a network round trip, long after the user's
  // gesture: without this policy play() would be refused.
  auto policies = GObjectRef<WebKitWebsitePolicies>::adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  // These are passed as construction properties because WebKit only accepts the web context and
  // user content manager when a view is constructed. The local references drop on return, while
  // the view keeps its own.
  properties.add_object("web-context", webContext);
  properties.add_object("user-content-manager", content.get());
  properties.add_object("settings", settings.get());
  properties.add_object("website-policies", policies.get());
  auto* view = WEBKIT_WEB_VIEW(properties.make(WEBKIT_TYPE_WEB_VIEW));
  // The bridge is connected only once the view exists, after its handler was registered on the
  // same content manager.
  parts.bridge.connect(content.get(), view);
  connect_view_signals(view, s, parts.assetScheme);
  if (s.pageBackground) {
    const GdkRGBA c = rgba_of(*s.pageBackground);
    webkit_web_view_set_background_color(view, &c);
  }
  return view;
}

GtkWindow* new_toplevel(GtkApplication* app, const WindowSettings& s, GtkWindow* parent,
                        const std::optional<RgbaImage>& icon, WebKitWebView* view) {
  auto* window = GTK_WINDOW(gtk_application_window_new(app));
  apply_window_flags(window, s, parent);
  // Transparency comes before geometry and before the view is added, while the window is still
  // unrealized.
  if (s.transparentBackground) make_transparent(window, view);
  apply_geometry(window, view, s);
  // A pixbuf that cannot be built leaves both the window icon and the default icon unchanged.
  if (icon)
    if (auto pixbuf = pixbuf_from(*icon)) {
      gtk_window_set_icon(window, pixbuf.get());
      // Also the default icon: dialogs of the application (About) show it.
      gtk_window_set_default_icon(pixbuf.get());
    }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  return window;
}

void show_toplevel(GtkWindow* window, WebKitWebView* view, const WindowSettings& s) {
  // Maximizing and fullscreening are requested before the window is shown, so it maps in that
  // state.
  if (s.startMaximized) gtk_window_maximize(window);
  if (s.startFullscreen) gtk_window_fullscreen(window);
  if (s.startVisible) {
    gtk_widget_show_all(GTK_WIDGET(window));
    if (s.takeFocus) gtk_window_present(window);
  } else {
    // A hidden window still gets its view shown, so a later show of the window alone displays the
    // page.
    gtk_widget_show(GTK_WIDGET(view));
  }
}

}  // namespace deskshell::gtk
