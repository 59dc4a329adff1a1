#pragma once
// The shell's windows, one web view each, found by label, by web view, by
// toplevel or for a page call.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deskshell/invocation.hpp>
#include <deskshell/shell_config.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace deskshell::gtk {

struct WindowEntry {
  std::string label;
  WindowSettings settings;
  GtkWindow* window = nullptr;       // owned by GTK as a toplevel
  WebKitWebView* webView = nullptr;  // child of window
  std::string startUrl;
};

class WindowRegistry {
 public:
  using Map = std::map<std::string, std::unique_ptr<WindowEntry>, std::less<>>;

  WindowEntry& add(std::unique_ptr<WindowEntry> entry);
  void remove(std::string_view label);

  bool has(std::string_view label) const { return windows_.find(label) != windows_.end(); }
  bool empty() const { return windows_.empty(); }
  WindowEntry* find(std::string_view label) const;
  WindowEntry* of_view(WebKitWebView* view) const;
  WindowEntry* of_toplevel(GtkWindow* window) const;
  // The window named by the call's `label` argument, else the caller's.
  WindowEntry* for_call(const Invocation& call) const;
  // The first window by label order; nullptr when there is none.
  WindowEntry* first() const;
  std::vector<GtkWindow*> toplevels() const;
  const Map& all() const { return windows_; }

 private:
  Map windows_;
};

}  // namespace deskshell::gtk
