#pragma once
// Which page listens to which event, and delivery of events to them. A
// window's listeners go with the window.
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "window_registry.hpp"

namespace deskshell::gtk {

class EventListeners {
 public:
  explicit EventListeners(const WindowRegistry& windows) : windows_(windows) {}

  void listen(const std::string& windowLabel, const std::string& event);
  void unlisten(const std::string& windowLabel, const std::string& event);
  void forget(const std::string& windowLabel);
  // Runs the page's dispatcher in every listening window (only `target`'s
  // when given).
  void emit(const std::string& event, const nlohmann::json& payload,
            const std::string* target) const;

 private:
  const WindowRegistry& windows_;
  std::map<std::string, std::multiset<std::string>> byWindow_;
};

}  // namespace deskshell::gtk
