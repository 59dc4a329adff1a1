#pragma once
// One compiled component of a URL pattern: its normalized pattern string,
// group names, and a matcher. Plain text, a lone "*" and text around one
// "*" match by comparison; every other shape runs an RE2 program.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url_pattern_parser.hpp"

namespace re2 {
class RE2;
}

namespace deskshell::url_pattern {

class Component {
 public:
  static Result<Component> compile(std::string_view input, const EncodingCallback& encode,
                                   const Options& options);

  Component(Component&&) noexcept;
  Component& operator=(Component&&) noexcept;
  ~Component();

  const std::string& pattern_string() const { return patternString_; }
  const std::vector<std::string>& group_names() const { return names_; }
  bool has_regexp_groups() const { return hasRegexpGroups_; }

  // Whole-input match. On success `groups` (if given) receives one value per
  // group name; nullopt for a group that took no part.
  bool match(std::string_view input, std::vector<std::optional<std::string>>* groups) const;

  enum class Kind { Exact, Wildcard, Regex };
  Kind kind() const { return kind_; }

 private:
  Component() = default;

  std::string patternString_;
  std::vector<std::string> names_;
  bool hasRegexpGroups_ = false;
  Kind kind_ = Kind::Regex;
  std::string literalPrefix_;  // Exact: the whole text
  std::string literalSuffix_;
  std::unique_ptr<re2::RE2> regex_;
};

// Rewrites an ECMAScript (`u` flag) regular expression into RE2 syntax, or
// fails for features RE2 does not have.
Result<std::string> translate_regexp(std::string_view ecmascript);

}  // namespace deskshell::url_pattern
