/*
 * Keeps the shell's window entries in a map ordered by label, which owns each entry. Lookups by
 * label go through the map; lookups by web view or by toplevel scan every entry. Pointers handed
 * out stay valid until their entry is removed.
 */
#include "window_registry.hpp"

#include <deskshell/page_args.hpp>

namespace deskshell::gtk {

WindowEntry& WindowRegistry::add(std::unique_ptr<WindowEntry> entry) {
  // The reference is taken before the move, because entry is empty afterwards.
  WindowEntry& added = *entry;
  windows_.emplace(entry->label, std::move(entry));
  return added;
}

void WindowRegistry::remove(std::string_view label) {
  // Removing an unknown label does nothing.
  if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
}

WindowEntry* WindowRegistry::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

WindowEntry* WindowRegistry::of_view(WebKitWebView* view) const {
  for (const auto& [label, entry] : windows_)
    if (entry->webView == view) return entry.get();
  return nullptr;
}

WindowEntry* WindowRegistry::of_toplevel(GtkWindow* window) const {
  for (const auto& [label, entry] : windows_)
    if (entry->window == window) return entry.get();
  return nullptr;
}

WindowEntry* WindowRegistry::for_call(const Invocation& call) const {
  // A label argument takes precedence over the caller's window, even when it names no window; in
  // that case the result is nullptr rather than the caller.
  if (auto args = PageArgs::of(call))
    if (const std::string* label = args->string("label")) return find(*label);
  return find(call.source.windowLabel);
}

WindowEntry* WindowRegistry::first() const {
  // The map sorts by string, so this is the lexically smallest label.
  return windows_.empty() ? nullptr : windows_.begin()->second.get();
}

std::vector<GtkWindow*> WindowRegistry::toplevels() const {
  std::vector<GtkWindow*> out;
  // The result is in label order, with one pointer per entry.
  for (const auto& [label, entry] : windows_) out.push_back(entry->window);
  return out;
}

}  // namespace deskshell::gtk
