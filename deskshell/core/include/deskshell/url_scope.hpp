#pragma once
// URL patterns as the permission table uses them: origin patterns for remote
// grants, and URL scope records for operations that take a URL argument
// (the link opener).
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "deskshell/grant_table.hpp"
#include "deskshell/result.hpp"
#include "deskshell/url_pattern.hpp"

namespace deskshell {

// Compiles a remote grant's origin from a constructor string. An empty or
// "/" pathname and an empty search or hash become "*", so "https://example.com"
// admits every page of that origin. source() returns `constructorString`.
Result<std::shared_ptr<const UrlPattern>> compile_origin_pattern(
    std::string_view constructorString);

// Scope entry form for URL-taking operations: a JSON object
//   {"url": "<URL pattern constructor string>"}
// in a ScopeRecord's allow or deny list. A URL is allowed when no deny entry
// and at least one allow entry matches it. An entry without a string "url"
// member, or whose pattern does not compile, is an error: a broken scope
// never admits anything.
Result<bool> url_scope_allows(std::span<const ScopeRecord* const> scopes, std::string_view url);

}  // namespace deskshell
