#pragma once
// Everything WebKitWebDriver and the test tools need from the backend, behind
// one interface. Builds with DESKSHELL_AUTOMATION link automation.cpp; all
// others link automation_off.cpp, whose hook does nothing and names nothing
// of automation, so shipped programs contain none of it.
#include <webkit2/webkit2.h>

#include <deskshell/shell_config.hpp>
#include <memory>

#include "deskshell/gtk/shell.hpp"
#include "gobject_properties.hpp"
#include "window_registry.hpp"

namespace deskshell::gtk {

class AutomationHook {
 public:
  virtual ~AutomationHook() = default;
  // A web context was created: the driver may start its session there.
  virtual void web_context_created(WebKitWebContext*) {}
  // A web view is being assembled: its settings, its content manager (after
  // the document-start scripts) and its construction properties.
  virtual void web_view_parts(WebKitSettings*, WebKitUserContentManager*, PropertyList&) {}
};

std::unique_ptr<AutomationHook> make_automation_hook(const AutomationOptions& options,
                                                     const WindowRegistry& windows,
                                                     const SemanticVersion& version);

}  // namespace deskshell::gtk
