#pragma once
#include <string_view>

#include <deskshell/grant_table.hpp>
#include <deskshell/result.hpp>

namespace zorva {

// The program's permission table. Fails (fatal at start) if a pattern does
// not compile.
deskshell::Result<deskshell::GrantTable> build_grant_table(std::string_view productDomain);

}  // namespace zorva
