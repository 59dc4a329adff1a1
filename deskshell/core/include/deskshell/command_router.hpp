#pragma once
// Routes page calls: permission check first, then a built-in module
// operation or the application's command table. Every call is answered
// exactly once, by the handler or by the router.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "deskshell/grant_table.hpp"
#include "deskshell/invocation.hpp"
#include "deskshell/result.hpp"

namespace deskshell {

// What an operation gets besides the call: the scope records of the grants
// that admitted it and of its module (empty when none are configured).
using Scopes = std::vector<const ScopeRecord*>;
using Operation = std::function<void(Invocation& call, const Scopes& scopes)>;
// An operation that answers by returning: a value resolves the page's
// promise, an error rejects it with the error's text. One that must answer
// before acting (closing its own window) answers through call.reply first;
// its return is then ignored.
using CheckedOperation = std::function<Result<nlohmann::json>(Invocation& call)>;

// Returns true when it took the call (and answered it), false when the name
// is not one of its commands (the reply untouched).
using CommandTable = std::function<bool(Invocation& call)>;

std::string not_found_text(std::string_view commandName);

class CommandRouter {
 public:
  // `assetScheme`: the shell's own scheme; pages on it count as local.
  CommandRouter(const GrantTable& grants, std::string assetScheme);

  void add_operation(std::string fullName, Operation op);
  void add_checked(std::string fullName, CheckedOperation op);
  void set_command_table(CommandTable table);
  bool has_operation(std::string_view fullName) const;

  // Checks and dispatches one call. Handlers that throw are answered with
  // the exception's text; the router itself never throws.
  void route(Invocation call) const noexcept;

  // Parses one bridge text (see bridge_message.hpp) and routes it; bad text
  // is rejected on `reply` with the parser's error and nothing else happens.
  void route_text(std::string_view text, std::string_view expectedKey, CallSource source,
                  Reply reply) const noexcept;

 private:
  const GrantTable& grants_;
  std::string assetScheme_;
  std::map<std::string, Operation, std::less<>> operations_;
  CommandTable commandTable_;
};

}  // namespace deskshell
