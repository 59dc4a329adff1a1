/*
 * Routes page calls to operations once the grant table admits them. route_text parses and
 * authenticates the raw bridge text; route then marks whether the call comes from a local app
 * page, asks the grant table, and passes module calls to their registered operation with their
 * scopes and other commands to the command table. Every outcome, exceptions included, ends in a
 * resolve or reject on the call's reply.
 */
#include "deskshell/command_router.hpp"

#include <exception>

#include "deskshell/bridge_message.hpp"
#include "deskshell/operations.hpp"

namespace deskshell {

std::string not_found_text(std::string_view commandName) {
  // A module operation is reported by its own name, without the module.
  if (is_module_call(commandName)) commandName = commandName.substr(commandName.find('.') + 1);
  return "Command " + std::string(commandName) + " not found";
}

CommandRouter::CommandRouter(const GrantTable& grants, std::string assetScheme)
    : grants_(grants), assetScheme_(std::move(assetScheme)) {}

void CommandRouter::add_operation(std::string fullName, Operation op) {
  operations_[std::move(fullName)] = std::move(op);
}

void CommandRouter::add_checked(std::string fullName, CheckedOperation op) {
  // The wrapper ignores the scopes and turns the operation's result into a resolve or a reject
  // with the error message.
  add_operation(std::move(fullName), [op = std::move(op)](Invocation& call, const Scopes&) {
    auto result = op(call);
    if (result)
      call.reply.resolve(*result);
    else
      call.reply.reject(result.error().message);
  });
}

void CommandRouter::set_command_table(CommandTable table) {
  commandTable_ = std::move(table);
}

bool CommandRouter::has_operation(std::string_view fullName) const {
  return operations_.find(fullName) != operations_.end();
}

void CommandRouter::route(Invocation call) const noexcept {
  // Held outside the try so the catch handlers can still reject.
  Reply reply = call.reply;
  try {
    const bool local = is_local_page(call.source.pageUrl, assetScheme_);
    // appPage is always set here from the page URL, replacing whatever the caller passed.
    call.source.appPage = local;
    // The grant check comes before any lookup, so an unknown command that is not admitted gets the
    // refusal text, not "not found".
    GrantTable::Decision decision = grants_.check(call.command, call.source, local);
    if (!decision.admitted) {
      reply.reject(GrantTable::refusal_text(call.command));
      return;
    }
    if (is_module_call(call.command)) {
      auto it = operations_.find(call.command);
      if (it == operations_.end()) {
        reply.reject(not_found_text(call.command));
        return;
      }
      it->second(call, grants_.scopes_for(call.command, decision));
      return;
    }
    // A missing command table and one that returns false both count as "not found".
    if (!commandTable_ || !commandTable_(call)) reply.reject(not_found_text(call.command));
  } catch (const std::exception& e) {
    reply.reject(std::string("command failed: ") + e.what());
  } catch (...) {
    reply.reject("command failed");
  }
}

void CommandRouter::route_text(std::string_view text, std::string_view expectedKey,
                               CallSource source, Reply reply) const noexcept {
  try {
    auto msg = parse_bridge_message(text, expectedKey);
    if (!msg) {
      reply.reject(msg.error().message);
      return;
    }
    route(Invocation{std::move(msg->command), std::move(msg->args), std::move(source), reply});
  } catch (const std::exception& e) {
    reply.reject(std::string("bridge message failed: ") + e.what());
  }
}

}  // namespace deskshell
