#pragma once
// WHATWG URL Pattern: patterns over the eight URL components, written as a
// constructor string ("https://*.example.com/*") or as an init object, and
// matched against URL strings (parsed with deskshell::url) or init objects.
//
// Matching is linear in the input. Components whose pattern is plain text,
// "*", or plain text around one "*" (e.g. hostname "*.example.com") are
// matched without a regular-expression engine; the rest compile to RE2.
// ECMAScript regexp features that RE2 lacks (lookaround, backreferences,
// `v`-flag set notation) make the pattern fail to construct.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "deskshell/grant_table.hpp"
#include "deskshell/result.hpp"

namespace deskshell {

enum class UrlComponent { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };
inline constexpr std::size_t kUrlComponentCount = 8;
inline constexpr std::array<std::string_view, kUrlComponentCount> kUrlComponentNames = {
    "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};

struct UrlPatternInit {
  std::array<std::optional<std::string>, kUrlComponentCount> components;
  std::optional<std::string> baseURL;

  std::optional<std::string>& operator[](UrlComponent c) { return components[std::size_t(c)]; }
  const std::optional<std::string>& operator[](UrlComponent c) const {
    return components[std::size_t(c)];
  }
};

struct UrlPatternOptions {
  bool ignoreCase = false;
};

// What test/exec accept: a URL string or an init object.
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternComponentResult {
  std::string input;
  // In group order; nullopt: an optional group that took no part in the match.
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;
  std::array<UrlPatternComponentResult, kUrlComponentCount> components;
  const UrlPatternComponentResult& operator[](UrlComponent c) const {
    return components[std::size_t(c)];
  }
};

class UrlPattern final : public UrlMatcher {
 public:
  // The constructor-string form; without `baseURL` the string must name a protocol.
  static Result<UrlPattern> create(std::string_view input,
                                   std::optional<std::string_view> baseURL = std::nullopt,
                                   UrlPatternOptions options = {});
  // `sourceText` is what source() reports; by default a description of the init.
  static Result<UrlPattern> create(const UrlPatternInit& init, UrlPatternOptions options = {},
                                   std::optional<std::string> sourceText = std::nullopt);

  // The first step of the constructor-string form: the string split into
  // component pattern strings, before defaults and compilation.
  static Result<UrlPatternInit> parse_constructor_string(std::string_view input);

  // An error is the standard's TypeError (e.g. an init together with a base URL).
  Result<bool> test(const UrlPatternInput& input,
                    std::optional<std::string_view> baseURL = std::nullopt) const;
  Result<std::optional<UrlPatternResult>> exec(
      const UrlPatternInput& input, std::optional<std::string_view> baseURL = std::nullopt) const;

  // The normalized pattern string of one component.
  const std::string& component(UrlComponent c) const;
  bool has_regexp_groups() const;

  // UrlMatcher: a page URL string, no base.
  bool matches(std::string_view url) const override;
  const std::string& source() const override;

  struct Compiled;

 private:
  explicit UrlPattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace deskshell
