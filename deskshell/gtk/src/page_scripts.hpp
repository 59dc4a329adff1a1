#pragma once
// The shell's page scripts (embedded JavaScript files) with their per-run
// values filled in, and the one place that orders them.
#include <string>
#include <vector>

#include "deskshell/gtk/shell.hpp"

namespace deskshell::gtk {

// Every document-start script of a new web view, in the order they run:
// bootstrap, bridge (with the per-run key), metadata (the labels), core
// (drag regions), each module's page script, events, print, then the
// caller's `extra` scripts.
std::vector<InitScript> document_start_scripts(const std::string& bridgeKey,
                                               const std::string& label,
                                               const std::vector<Module>& modules,
                                               std::vector<InitScript> extra);

}  // namespace deskshell::gtk
