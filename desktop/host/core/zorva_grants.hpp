#pragma once
#include <cstdint>
#include <deskshell/grant_table.hpp>
#include <deskshell/result.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

// The grant sets the program admits (names from deskshell/operations.hpp).
const std::vector<std::string_view>& granted_sets();

// The remote origins every granted operation admits besides the local page,
// in table order.
std::vector<std::string> remote_origins(std::string_view productDomain);

// The scope key of the link opener's URL scope.
inline constexpr std::uint64_t kOpenerUrlScope = 1;

// The program's permission table: every operation of the granted sets with
// five grants (local, then the remote origins), window `main` only; plus the
// link opener's open-URL operation on the same origins with a URL scope of
// http, https, mailto and tel URLs. Fails (fatal at start) if a pattern does
// not compile.
deskshell::Result<deskshell::GrantTable> build_grant_table(std::string_view productDomain);

}  // namespace zorva
