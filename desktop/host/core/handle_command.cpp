/*
 * Answers the `greet` command: it checks the arguments one step at a time and, at the first
 * problem, rejects the reply with a message that starts with a shared prefix; otherwise it
 * resolves the reply with a greeting. Any other command name returns false with the reply
 * untouched.
 */
#include "handle_command.hpp"

#include <string>
#include <variant>

namespace zorva {
namespace {

constexpr const char* kArgsError = "invalid args `name` for command `greet`: ";

// How the JSON reader describes a value of the wrong type: the kind, and the
// literal value for scalars.
std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::binary:
      return "byte array";
    default:
      // Strings and any remaining kind land here; dump() quotes a string, so {"name": "x"} would
      // read as string "x".
      return "string " + value.dump();
  }
}

}  // namespace

bool handle_command(deskshell::Invocation& call) {
  if (call.command != "greet") return false;

  if (std::holds_alternative<deskshell::Bytes>(call.args)) {
    call.reply.reject(std::string(kArgsError) +
                      "command greet expected a value for key name but the IPC call used a "
                      "bytes payload");
    return true;
  }
  const nlohmann::json& args = std::get<nlohmann::json>(call.args);
  // find() is only called on an object; for an array, null or scalar, args.end() stands in, so
  // those get the "missing required key" message rather than a type error.
  auto it = args.is_object() ? args.find("name") : args.end();
  if (!args.is_object() || it == args.end()) {
    call.reply.reject(std::string(kArgsError) + "command greet missing required key name");
    return true;
  }
  // For example {"name": 5} is rejected with "invalid type: integer `5`, expected a borrowed
  // string".
  if (!it->is_string()) {
    call.reply.reject(std::string(kArgsError) + "invalid type: " + describe(*it) +
                      ", expected a borrowed string");
    return true;
  }
  // Every path after the command-name check returns true, because the reply has been answered
  // either way.
  call.reply.resolve("Hello, " + it->get<std::string>() + "! You've been greeted from C++!");
  return true;
}

}  // namespace zorva
