#pragma once
// URL scopes of the link opener: allow and deny entries of the form
// {"url": "<glob over the whole URL text>"} found in the scope records of the
// grants that admitted a call. Deny entries win. With no allow entry at all,
// only web, mail and telephone links may be opened, never local files or
// other programs' schemes.
#include <string_view>

#include "deskshell/command_router.hpp"
#include "deskshell/result.hpp"

namespace deskshell {

Result<void> check_url_scope(std::string_view url, const Scopes& scopes);

}  // namespace deskshell
