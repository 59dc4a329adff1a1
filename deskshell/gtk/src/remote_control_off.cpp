// Builds without DESKSHELL_AUTOMATION: the hook does nothing.
#include "automation_hook.hpp"

namespace deskshell::gtk {

std::unique_ptr<RemoteControlHook> make_remote_control_hook(const RemoteControlOptions&,
                                                            const WindowRegistry&,
                                                            const SemanticVersion&) {
  return std::make_unique<RemoteControlHook>();
}

}  // namespace deskshell::gtk
