#pragma once
#include <deskshell/invocation.hpp>

namespace zorva {

// The application's command table: answers `greet`, returns false for every
// other name without touching the reply (the shell then answers "not found").
bool handle_command(deskshell::Invocation& call);

}  // namespace zorva
