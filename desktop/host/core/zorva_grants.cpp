/*
 * Builds the permission table from the operation catalog. Each operation whose grant set appears
 * in granted_sets gets one grant per origin: the local page first, then each compiled remote
 * pattern, and every grant is limited to windows matching the glob "main". The link opener's
 * open-URL operation is then added on the same origins, tied to a URL scope record stored under
 * kOpenerUrlScope. Any pattern that fails to compile is returned as the Result's error and no
 * table is produced.
 */
#include "zorva_grants.hpp"

#include <algorithm>
#include <deskshell/operations.hpp>
#include <deskshell/url_scope.hpp>
#include <memory>

namespace zorva {

using deskshell::CommandGrant;
using deskshell::GrantOrigin;
using deskshell::GrantTable;

const std::vector<std::string_view>& granted_sets() {
  namespace sets = deskshell::sets;
  // A function-local static is built once, on the first call, and C++ makes that initialisation
  // thread-safe; every caller shares the same vector.
  static const std::vector<std::string_view> list = {
      sets::appRead,     sets::appEvents,       sets::events,     sets::images,
      sets::menus,       sets::paths,           sets::resources,  sets::tray,
      sets::webviewRead, sets::webviewDevtools, sets::windowRead, sets::windowDrag};
  return list;
}

std::vector<std::string> remote_origins(std::string_view productDomain) {
  const std::string domain(productDomain);
  return {"https://" + domain + "/*", "https://*." + domain + "/*", "http://localhost:*/*",
          "http://127.0.0.1:*/*"};
}

deskshell::Result<GrantTable> build_grant_table(std::string_view productDomain) {
  auto mainWindow = deskshell::Glob::compile("main");
  if (!mainWindow) return mainWindow.error();

  // Compiled once and shared by every operation's entries.
  std::vector<GrantOrigin> origins = {GrantOrigin::makeLocal()};
  for (const std::string& source : remote_origins(productDomain)) {
    auto pattern = deskshell::compile_origin_pattern(source);
    if (!pattern) {
      return deskshell::make_error("invalid permission pattern " + source + ": " +
                                   pattern.error().message);
    }
    origins.push_back(GrantOrigin::makeRemote(std::move(pattern.value())));
  }
  // Copies the shared origins and the "main" glob into one grant per origin; nullopt means no
  // command scope, while the opener passes kOpenerUrlScope to point at its scope record.
  auto grants_for = [&](std::optional<std::uint64_t> scope) {
    std::vector<CommandGrant> grants;
    for (const GrantOrigin& origin : origins)
      grants.push_back(CommandGrant{origin, {*mainWindow}, {}, scope});
    return grants;
  };

  GrantTable table;
  const auto& sets = granted_sets();
  for (const deskshell::OperationInfo& op : deskshell::kOperations) {
    // Operations with no grant set, or with a set not listed in granted_sets, get no entry at all.
    if (op.grantSet.empty() || std::find(sets.begin(), sets.end(), op.grantSet) == sets.end())
      continue;
    table.allowed.emplace(std::string(op.name), grants_for(std::nullopt));
  }

  // Handed-over links open with the system's default handler, for the
  // schemes the page's link interception hands over and nothing else.
  deskshell::ScopeRecord openerScope;
  for (const char* url : {"https://*:*", "http://*:*", "mailto:*", "tel:*"})
    openerScope.allow.push_back({{"url", url}});
  // Each URL pattern is compiled only to reject bad text early; the compiled pattern is not kept,
  // and the record stores the text.
  for (const nlohmann::json& entry : openerScope.allow) {
    if (auto p = deskshell::UrlPattern::create(entry["url"].get<std::string>()); !p)
      return deskshell::make_error("invalid link opener scope: " + p.error().message);
  }
  table.commandScopes.emplace(kOpenerUrlScope, std::move(openerScope));
  table.allowed.emplace("opener.open_url", grants_for(kOpenerUrlScope));
  return table;
}

}  // namespace zorva
