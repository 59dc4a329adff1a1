// Builds without DESKSHELL_AUTOMATION: the hook does nothing.
#include "automation_hook.hpp"

namespace deskshell::gtk {

std::unique_ptr<AutomationHook> make_automation_hook(const AutomationOptions&,
                                                     const WindowRegistry&,
                                                     const SemanticVersion&) {
  return std::make_unique<AutomationHook>();
}

}  // namespace deskshell::gtk
