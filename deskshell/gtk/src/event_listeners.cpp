/*
 * Records, per window label, each event its page listens to, and delivers an event by running the
 * page's dispatcher script in matching windows found in the registry.
 */
#include "event_listeners.hpp"

namespace deskshell::gtk {

using json = nlohmann::json;

void EventListeners::listen(const std::string& windowLabel, const std::string& event) {
  byWindow_[windowLabel].insert(event);
}

void EventListeners::unlisten(const std::string& windowLabel, const std::string& event) {
  auto window = byWindow_.find(windowLabel);
  if (window == byWindow_.end()) return;
  // Erases one entry of the multiset, so an event listened to twice stays live until unlisten runs
  // twice.
  if (auto it = window->second.find(event); it != window->second.end()) window->second.erase(it);
}

void EventListeners::forget(const std::string& windowLabel) {
  byWindow_.erase(windowLabel);
}

void EventListeners::emit(const std::string& event, const json& payload,
                          const std::string* target) const {
  // The replace handler substitutes invalid UTF-8 in the payload instead of throwing during dump.
  const std::string script =
      "window.__deskshell && window.__deskshell.__dispatch && window.__deskshell.__dispatch(" +
      json(event).dump() + "," + payload.dump(-1, ' ', false, json::error_handler_t::replace) +
      ");";
  for (const auto& [label, events] : byWindow_) {
    if (target && label != *target) continue;
    if (events.count(event) == 0) continue;
    const WindowEntry* entry = windows_.find(label);
    // Labels no longer in the registry are skipped.
    if (!entry) continue;
    webkit_web_view_evaluate_javascript(entry->webView, script.c_str(), gssize(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace deskshell::gtk
