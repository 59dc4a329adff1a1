#pragma once
// A window's web view and its toplevel, made from WindowSettings in small
// steps; Shell::create_window puts them together.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deskshell/acceleration_policy.hpp>
#include <deskshell/result.hpp>
#include <deskshell/rgba_image.hpp>
#include <deskshell/shell_config.hpp>
#include <optional>
#include <string>
#include <vector>

#include "automation_hook.hpp"
#include "bridge.hpp"
#include "deskshell/gtk/shell.hpp"
#include "web_contexts.hpp"

namespace deskshell::gtk {

// The URL a window starts at: the application origin for the index page, a
// web URL as given, any other path under the origin.
std::string start_url_for(const std::string& origin, const std::string& pagePath);

struct WebViewParts {
  WebContexts& contexts;
  Bridge& bridge;
  RemoteControlHook& remoteControl;
  const std::string& assetScheme;
  AccelerationPolicy acceleration;
};

// A new web view (a floating reference, for the window to sink) running
// `scripts` at document start, with the bridge, capture permissions and
// the settings' keys, drops and background.
Result<WebKitWebView*> new_web_view(const WindowSettings& settings,
                                    const std::vector<InitScript>& scripts,
                                    const WebViewParts& parts);

// A new application window holding `view`, not yet shown.
GtkWindow* new_toplevel(GtkApplication* app, const WindowSettings& settings, GtkWindow* parent,
                        const std::optional<RgbaImage>& icon, WebKitWebView* view);

// Maximises, fullscreens and shows the window as the settings ask.
void show_toplevel(GtkWindow* window, WebKitWebView* view, const WindowSettings& settings);

}  // namespace deskshell::gtk
