#pragma once
// Builds Zorva Code's ShellContext from compiled-in data.
#include <deskshell/result.hpp>
#include <deskshell/shell_context.hpp>

namespace zorva {

deskshell::Result<deskshell::ShellContext> build_shell_context();

}  // namespace zorva
