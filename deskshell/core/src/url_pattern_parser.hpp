#pragma once
// The URL-pattern grammar: tokenizer, pattern parser (part lists), the
// regular expression and normalized pattern string generated from a part
// list, and the constructor-string parser. Internal to deskshell_core.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "deskshell/result.hpp"
#include "deskshell/url_pattern.hpp"

namespace deskshell::url_pattern {

enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar
};

struct Token {
  TokenType type;
  std::size_t index;  // code-point position in the input
  std::string value;  // UTF-8
};

enum class TokenizePolicy { Strict, Lenient };

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type = PartType::FixedText;
  std::string value;
  Modifier modifier = Modifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct Options {
  std::string delimiter;  // one code point or empty
  std::string prefix;     // one code point or empty
  bool ignoreCase = false;

  static Options defaults() { return {}; }
  static Options hostname() { return {".", "", false}; }
  static Options pathname() { return {"/", "/", false}; }
};

using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               const EncodingCallback& encode);

std::string segment_wildcard_regexp(const Options& options);
inline constexpr std::string_view kFullWildcardRegexp = ".*";

// ECMAScript-syntax regular expression ("^...$") and its group names.
std::string generate_regexp(const std::vector<Part>& parts, const Options& options,
                            std::vector<std::string>& names);
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

std::string escape_pattern_string(std::string_view input);
std::string escape_regexp_string(std::string_view input);

// Splits a constructor string into an init of pattern strings. The callback
// reports whether a protocol pattern matches a special scheme (it needs the
// component compiler, which lives elsewhere).
using ProtocolIsSpecial = std::function<Result<bool>(std::string_view protocolPattern)>;
Result<UrlPatternInit> parse_constructor_string(std::string_view input,
                                                const ProtocolIsSpecial& protocolIsSpecial);

}  // namespace deskshell::url_pattern
