/*
 * Checks URLs against chains of scope records whose deny and allow lists hold JSON entries with a
 * "url" pattern string, and builds origin patterns from constructor strings. Each entry's pattern
 * is compiled again on every check, so a malformed entry shows up as an error only when a check
 * reaches it.
 */
#include "deskshell/url_scope.hpp"

namespace deskshell {
namespace {

// Stops at the first matching entry, so a malformed entry after a match is never compiled; an
// empty list yields false.
Result<bool> any_entry_matches(const std::vector<nlohmann::json>& entries, std::string_view url) {
  for (const nlohmann::json& entry : entries) {
    auto it = entry.is_object() ? entry.find("url") : entry.end();
    if (it == entry.end() || !it->is_string())
      return make_error("URL scope entry without a \"url\" string: " + entry.dump());
    auto pattern = UrlPattern::create(it->get<std::string>());
    if (!pattern) return make_error("URL scope entry: " + pattern.error().message);
    if (pattern->matches(url)) return true;
  }
  return false;
}

}  // namespace

Result<std::shared_ptr<const UrlPattern>> compile_origin_pattern(
    std::string_view constructorString) {
  auto init = UrlPattern::parse_constructor_string(constructorString);
  if (!init) return init.error();
  // A component equal to one of the listed values is replaced with the wildcard, so a pathname
  // left empty or "/" matches any path, and an empty search or hash matches any value.
  auto star_if = [&](UrlComponent c, std::initializer_list<std::string_view> values) {
    auto& v = init.value()[c];
    if (!v) return;
    for (std::string_view empty : values)
      if (*v == empty) v = "*";
  };
  star_if(UrlComponent::Pathname, {"", "/"});
  star_if(UrlComponent::Search, {""});
  star_if(UrlComponent::Hash, {""});
  // Checked after widening; a pattern without a protocol is rejected rather than compiled.
  if (!init.value()[UrlComponent::Protocol])
    return make_error("origin pattern without a protocol: " + std::string(constructorString));
  auto pattern = UrlPattern::create(*init, {}, std::string(constructorString));
  if (!pattern) return pattern.error();
  return std::make_shared<const UrlPattern>(std::move(pattern.value()));
}

// Any scope's deny match returns false at once, even after an earlier scope allowed the URL. Allow
// is sticky: once set, later allow lists are skipped but later deny lists still run. An empty span
// yields false.
Result<bool> url_scope_allows(std::span<const ScopeRecord* const> scopes, std::string_view url) {
  bool allowed = false;
  for (const ScopeRecord* scope : scopes) {
    auto denied = any_entry_matches(scope->deny, url);
    if (!denied) return denied.error();
    if (denied.value()) return false;
    if (!allowed) {
      auto hit = any_entry_matches(scope->allow, url);
      if (!hit) return hit.error();
      allowed = hit.value();
    }
  }
  return allowed;
}

}  // namespace deskshell
