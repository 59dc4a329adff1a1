#pragma once
// Everything WebKitWebDriver and the test tools need from the backend, behind
// one interface. Builds with DESKSHELL_AUTOMATION link automation.cpp; all
// others link remote_control_off.cpp, whose hook does nothing. The hook is named
// for what it allows (remote control) rather than for the build switch: GTK
// programs export their symbols, and a shipped program names nothing of
// automation or WebDriver, not even in its symbol table.
#include <webkit2/webkit2.h>

#include <deskshell/shell_config.hpp>
#include <memory>

#include "deskshell/gtk/shell.hpp"
#include "gobject_properties.hpp"
#include "window_registry.hpp"

namespace deskshell::gtk {

class RemoteControlHook {
 public:
  virtual ~RemoteControlHook() = default;
  // A web context was created: the driver may start its session there.
  virtual void web_context_created(WebKitWebContext*) {}
  // A web view is being assembled: its settings, its content manager (after
  // the document-start scripts) and its construction properties.
  virtual void web_view_parts(WebKitSettings*, WebKitUserContentManager*, PropertyList&) {}
};

std::unique_ptr<RemoteControlHook> make_remote_control_hook(const RemoteControlOptions& options,
                                                            const WindowRegistry& windows,
                                                            const SemanticVersion& version);

}  // namespace deskshell::gtk
