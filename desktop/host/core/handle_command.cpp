#include "handle_command.hpp"

namespace zorva {

bool handle_command(deskshell::Invocation& call) {
  if (call.command != "greet") return false;
  call.reply.reject("not implemented yet");
  return true;
}

}  // namespace zorva
