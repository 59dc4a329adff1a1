#pragma once
// Builds Zorva Code's ShellContext from compiled-in data.
#include <deskshell/result.hpp>
#include <deskshell/shell_context.hpp>

namespace zorva {

// `emptyWindowList` (tests only) drops the window entries.
deskshell::Result<deskshell::ShellContext> build_shell_context(bool emptyWindowList);

}  // namespace zorva
