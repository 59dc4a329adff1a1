/*
 * Decides whether a page may run a command and which scope records then apply. check first admits
 * the channel fetch command and, when checkAppCommands is off, non-module calls from local pages.
 * After that a denial beats any grant, and check gathers every grant whose origin, labels and URL
 * pattern fit the call. scopes_for turns those matched grants into scope records, and
 * is_local_page supplies the local/remote split that check relies on.
 */
#include "deskshell/grant_table.hpp"

#include <algorithm>

#include "deskshell/operations.hpp"

namespace deskshell {
namespace {

bool labels_match(const CommandGrant& grant, const CallSource& source) {
  // A grant fits when any web view pattern matches the web view label or any window pattern
  // matches the window label; with both lists empty nothing matches.
  auto any = [](const std::vector<Glob>& globs, std::string_view label) {
    return std::any_of(globs.begin(), globs.end(), [&](const Glob& g) { return g.matches(label); });
  };
  return any(grant.webViewPatterns, source.webViewLabel) ||
         any(grant.windowPatterns, source.windowLabel);
}

std::string_view scheme_of(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  return url.substr(0, colon);
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

GrantTable::Decision GrantTable::check(std::string_view commandName, const CallSource& source,
                                       bool pageIsLocal) const {
  // The channel fetch command is admitted for every page with no matched grants, so it gets no
  // grant scopes.
  if (commandName == kChannelFetchCommand) return {true, {}};
  if (!is_module_call(commandName) && pageIsLocal && !checkAppCommands) return {true, {}};

  // The denial check comes before any grant, so a denied name is refused even when a grant would
  // admit it.
  if (denied.find(commandName) != denied.end()) return {};
  auto it = allowed.find(commandName);
  if (it == allowed.end()) return {};

  Decision decision;
  for (const CommandGrant& grant : it->second) {
    // Origin first: the cheap local/remote split means a local call never
    // runs a URL pattern and a remote call never matches a local grant.
    if (grant.origin.local != pageIsLocal) continue;
    if (!labels_match(grant, source)) continue;
    if (!grant.origin.local &&
        !(grant.origin.pattern && grant.origin.pattern->matches(source.pageUrl)))
      continue;
    decision.matched.push_back(&grant);
  }
  decision.admitted = !decision.matched.empty();
  return decision;
}

std::vector<const ScopeRecord*> GrantTable::scopes_for(std::string_view commandName,
                                                       const Decision& decision) const {
  std::vector<const ScopeRecord*> out;
  // Grant scopes come first, in matching order, then the module scope keyed by the text before the
  // first dot: "fs.read" adds the scope stored under "fs".
  for (const CommandGrant* grant : decision.matched) {
    if (!grant->scopeRef) continue;
    if (auto s = commandScopes.find(*grant->scopeRef); s != commandScopes.end())
      out.push_back(&s->second);
  }
  auto dot = commandName.find('.');
  if (dot != std::string_view::npos) {
    if (auto m = moduleScopes.find(commandName.substr(0, dot)); m != moduleScopes.end())
      out.push_back(&m->second);
  }
  return out;
}

std::string GrantTable::refusal_text(std::string_view commandName) {
  return "Command " + std::string(commandName) + " not allowed by ACL";
}

bool is_local_page(std::string_view pageUrl, std::string_view assetScheme,
                   std::span<const std::string_view> otherShellSchemes) {
  std::string_view scheme = scheme_of(pageUrl);
  if (scheme.empty()) return false;
  // A scheme listed in otherShellSchemes makes the page local whatever follows it.
  for (std::string_view other : otherShellSchemes)
    if (iequals(scheme, other)) return true;
  if (!iequals(scheme, assetScheme)) return false;
  // "<scheme>://localhost" followed by nothing, a path, a query or a fragment.
  std::string_view rest = pageUrl.substr(scheme.size() + 1);
  if (rest.substr(0, 2) != "//") return false;
  rest.remove_prefix(2);
  auto end = rest.find_first_of("/?#");
  std::string_view host = rest.substr(0, end);
  return iequals(host, "localhost");
}

}  // namespace deskshell
