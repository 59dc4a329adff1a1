/*
 * Compiles one URL-pattern component string and matches inputs against it. compile parses the
 * pattern into parts, then builds an ECMAScript-style regular expression, a group name list and a
 * normalized pattern string. For case-sensitive patterns that are plain text or text around one
 * unmodified full wildcard, it keeps only literal prefix and suffix text. Every other pattern is
 * rewritten by translate_regexp and compiled with RE2. match picks its path from the stored kind:
 * string comparison for the literal shapes, an anchored RE2 match otherwise, filling one optional
 * string per group name.
 */
#include "url_pattern_component.hpp"

#include <re2/re2.h>

#include "codepoints.hpp"

namespace deskshell::url_pattern {
namespace {

// ECMAScript's \s: white space and line terminators.
constexpr std::string_view kJsSpaceClassBody =
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    "\\x{205F}\\x{3000}\\x{FEFF}";
// ECMAScript's "." without the `s` flag: anything but a line terminator.
constexpr std::string_view kJsDot = "[^\\n\\r\\x{2028}\\x{2029}]";

// Searches raw bytes for the line terminators, so the multi-byte ones are found as their UTF-8
// byte sequences without decoding the input.
bool contains_line_terminator(std::string_view s) {
  return s.find_first_of("\n\r") != std::string_view::npos ||
         s.find("\xE2\x80\xA8") != std::string_view::npos ||
         s.find("\xE2\x80\xA9") != std::string_view::npos;
}

// Builds an RE2 "\x{...}" escape in upper-case hex without leading zeros, e.g. 0x1F gives
// "\x{1F}". The do-while still emits one digit for zero, giving "\x{0}".
std::string hex_escape(std::uint32_t cp) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  do {
    hex.insert(hex.begin(), digits[cp & 0xF]);
    cp >>= 4;
  } while (cp);
  return "\\x{" + hex + "}";
}

}  // namespace

// Not a step of the standard: the standard compiles its regular
// expressions with ECMAScript's "u"/"v" flags; this rewrites them for RE2.
Result<std::string> translate_regexp(std::string_view in) {
  // The extra capacity allows for escapes that grow when rewritten; the result is built
  // append-only.
  std::string out;
  out.reserve(in.size() + 16);
  // Escapes and plain characters are rewritten differently inside a "[...]" class, so this flag
  // follows class boundaries through the scan.
  bool inClass = false;
  const std::size_t n = in.size();
  auto unsupported = [](std::string_view what) {
    return make_error("unsupported regular expression feature: " + std::string(what));
  };
  // Reads exactly `count` ASCII hex digits starting at `pos`. It returns false if the input is too
  // short or any digit is not hex, and `value` is then not meaningful.
  auto read_hex = [&](std::size_t pos, std::size_t count, std::uint32_t& value) {
    if (pos + count > n) return false;
    value = 0;
    for (std::size_t k = 0; k < count; ++k) {
      char32_t c = char32_t(static_cast<unsigned char>(in[pos + k]));
      if (!codepoints::is_ascii_hex(c)) return false;
      value = value * 16 + std::uint32_t(codepoints::hex_value(c));
    }
    return true;
  };
  for (std::size_t i = 0; i < n; ++i) {
    char c = in[i];
    // Every escape consumes the backslash and the following character here, plus whatever payload
    // the case reads, and ends with `continue` so the class tracking below never sees escaped
    // brackets.
    if (c == '\\') {
      if (i + 1 >= n) return make_error("invalid regular expression: trailing backslash");
      char e = in[++i];
      switch (e) {
        // These escapes are copied unchanged with their backslash.
        case 'd':
        case 'D':
        case 'w':
        case 'W':
        case 't':
        case 'n':
        case 'v':
        case 'f':
        case 'r':
          out += '\\';
          out += e;
          break;
        case 'b':
          // Inside a class ECMAScript reads \b as the backspace character, outside it as a word
          // boundary, so the two positions get different output.
          out += inClass ? "\\x{8}" : "\\b";
          break;
        case 'B':
          if (inClass) return make_error("invalid regular expression: \\B in a class");
          out += "\\B";
          break;
        // \s is spelled out from kJsSpaceClassBody. Inside a class the bare list is spliced into
        // the existing brackets; outside it, the list is wrapped in its own brackets.
        case 's':
          if (inClass)
            out += kJsSpaceClassBody;
          else
            out += "[" + std::string(kJsSpaceClassBody) + "]";
          break;
        case 'S':
          // A negated set cannot be spliced into an enclosing class as a list of ranges, so \S is
          // only accepted outside one.
          if (inClass) return unsupported("\\S inside a class");
          out += "[^" + std::string(kJsSpaceClassBody) + "]";
          break;
        // \0 means NUL only when no digit follows; "\01" would be an octal escape and is refused.
        case '0':
          if (i + 1 < n && codepoints::is_ascii_digit(char32_t(in[i + 1])))
            return make_error("invalid regular expression: octal escape");
          out += "\\x{0}";
          break;
        // \xHH needs exactly two hex digits. "\x41" becomes "\x{41}", and i moves past both
        // digits.
        case 'x': {
          std::uint32_t v;
          if (!read_hex(i + 1, 2, v)) return make_error("invalid regular expression: \\x");
          out += hex_escape(v);
          i += 2;
          break;
        }
        case 'u': {
          std::uint32_t v;
          // Braced form: one to six hex digits up to 0x10FFFF, and i jumps to the closing brace.
          if (i + 1 < n && in[i + 1] == '{') {
            std::size_t close = in.find('}', i + 2);
            if (close == std::string_view::npos || close == i + 2 || close - (i + 2) > 6 ||
                !read_hex(i + 2, close - (i + 2), v) || v > 0x10FFFF)
              return make_error("invalid regular expression: \\u{}");
            i = close;
          } else {
            if (!read_hex(i + 1, 4, v)) return make_error("invalid regular expression: \\u");
            i += 4;
            std::uint32_t low;
            if (v >= 0xD800 && v <= 0xDBFF && i + 6 < n + 0 && in[i + 1] == '\\' &&
                in[i + 2] == 'u' && read_hex(i + 3, 4, low) && low >= 0xDC00 && low <= 0xDFFF) {
              v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
              i += 6;
            }
          }
          // A surrogate left unpaired cannot be written as UTF-8, which the RE2 options below
          // require, so it is refused.
          if (v >= 0xD800 && v <= 0xDFFF) return unsupported("lone surrogate");
          out += hex_escape(v);
          break;
        }
        // \c takes an ASCII letter and yields its value modulo 32. 'J' (74) and 'j' (106) both
        // give 10, emitted as "\x{A}".
        case 'c': {
          if (i + 1 >= n || !codepoints::is_ascii_alpha(char32_t(in[i + 1])))
            return make_error("invalid regular expression: \\c");
          out += hex_escape(std::uint32_t(in[++i]) % 32);
          break;
        }
        // \p{...} and \P{...} keep their body. A "Script=", "sc=", "General_Category=" or "gc="
        // key is dropped, so "\p{Script=Greek}" becomes "\p{Greek}". Any other key=value form is
        // refused, and a body without '=' is copied as written.
        case 'p':
        case 'P': {
          std::size_t close =
              i + 1 < n && in[i + 1] == '{' ? in.find('}', i + 2) : std::string_view::npos;
          if (close == std::string_view::npos) return make_error("invalid regular expression: \\p");
          std::string_view body = in.substr(i + 2, close - (i + 2));
          if (auto eq = body.find('='); eq != std::string_view::npos) {
            std::string_view key = body.substr(0, eq);
            if (key != "Script" && key != "sc" && key != "General_Category" && key != "gc")
              return unsupported("\\p{" + std::string(body) + "}");
            body = body.substr(eq + 1);
          }
          out += '\\';
          out += e;
          out += '{';
          out += body;
          out += '}';
          i = close;
          break;
        }
        case 'k':
          return unsupported("named backreference");
        default:
          // The remaining escapes may only quote a syntax character, plus '-' inside a class. Any
          // other letter or symbol after a backslash is an error.
          if (e >= '1' && e <= '9') return unsupported("backreference");
          if (std::string_view("^$\\.*+?()[]{}|/").find(e) != std::string_view::npos ||
              (inClass && e == '-')) {
            out += '\\';
            out += e;
          } else {
            return make_error(std::string("invalid regular expression: \\") + e);
          }
      }
      continue;
    }
    // Inside a class, characters are copied as they are until an unescaped ']' ends it.
    if (inClass) {
      // Nested classes and the "--" / "&&" operators are set notation of the
      // `v` flag, which RE2 lacks: refuse them rather than read them as
      // literal characters and match something else.
      if (c == '[') return unsupported("nested character class");
      if ((c == '-' || c == '&') && i + 1 < n && in[i + 1] == c)
        return unsupported("character class set operation");
      if (c == ']') inClass = false;
      out += c;
      continue;
    }
    switch (c) {
      case '.':
        // An unescaped '.' becomes kJsDot, so it excludes the same line terminators as in
        // ECMAScript.
        out += kJsDot;
        break;
      case '[':
        // "[]" matches nothing and "[^]" matches any code point; both become explicit full-range
        // classes and are consumed here without entering class mode.
        if (in.substr(i, 2) == "[]") {
          out += "[^\\x{0}-\\x{10FFFF}]";
          i += 1;
        } else if (in.substr(i, 3) == "[^]") {
          out += "[\\x{0}-\\x{10FFFF}]";
          i += 2;
        } else {
          inClass = true;
          out += '[';
          // A leading '^' is copied together with the opening bracket.
          if (i + 1 < n && in[i + 1] == '^') out += in[++i];
        }
        break;
      case '(':
        // A named group "(?<name>" becomes RE2's "(?P<name>". Because of the check on the fourth
        // character, "(?<=" and "(?<!" fall through to the lookaround refusal instead. i stops on
        // '<' and the loop increment steps past it.
        if (in.substr(i, 3) == "(?<" && i + 3 < n && in[i + 3] != '=' && in[i + 3] != '!') {
          out += "(?P<";
          i += 2;
        } else if (in.substr(i, 3) == "(?=" || in.substr(i, 3) == "(?!" ||
                   in.substr(i, 4) == "(?<=" || in.substr(i, 4) == "(?<!") {
          return unsupported("lookaround");
        } else {
          out += c;
        }
        break;
      default:
        out += c;
    }
  }
  // Reaching the end while still in a class means a '[' was never closed.
  if (inClass) return make_error("invalid regular expression: unterminated class");
  return out;
}

// These are defined here rather than in the header because destroying and moving the unique_ptr
// needs the complete RE2 type.
Component::Component(Component&&) noexcept = default;
Component& Component::operator=(Component&&) noexcept = default;
Component::~Component() = default;

// URL Pattern Standard: compile a component (parse a pattern string, generate a regular
// expression and name list, generate a pattern string, has regexp groups).
Result<Component> Component::compile(std::string_view input, const EncodingCallback& encode,
                                     const Options& options) {
  // Parsing errors are returned unchanged before anything else is built.
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return parts.error();
  Component component;
  // generate_regexp appends one name per non-fixed part into names_, in the same order match later
  // reports groups.
  std::string regexp = generate_regexp(*parts, options, component.names_);
  component.patternString_ = generate_pattern_string(*parts, options);
  for (const Part& p : *parts) component.hasRegexpGroups_ |= p.type == PartType::Regexp;

  // Shape detection for the comparison fast paths. Case-insensitive
  // components always go to the engine, which folds case by Unicode rules.
  if (!options.ignoreCase) {
    // Counts the parts that are not unmodified fixed text. An unmodified full wildcard is counted
    // separately and its position remembered; anything else, including fixed text with a modifier,
    // counts as "other".
    std::size_t wildcards = 0, others = 0, wildcardAt = 0;
    for (std::size_t i = 0; i < parts->size(); ++i) {
      const Part& p = (*parts)[i];
      if (p.type == PartType::FixedText && p.modifier == Modifier::None) continue;
      if (p.type == PartType::FullWildcard && p.modifier == Modifier::None) {
        ++wildcards;
        wildcardAt = i;
      } else {
        ++others;
      }
    }
    if (others == 0 && wildcards <= 1) {
      std::string before, after;
      for (std::size_t i = 0; i < parts->size(); ++i) {
        const Part& p = (*parts)[i];
        // The wildcard's own prefix and suffix wrap the captured text. Fixed text before the
        // wildcard joins `before`, and fixed text after it joins `after`.
        if (wildcards == 1 && i == wildcardAt) {
          before += p.prefix;
          after += p.suffix;
        } else if (wildcards == 1 && i > wildcardAt) {
          after += p.value;
        } else {
          before += p.value;
        }
      }
      // With no wildcard, `before` holds the whole literal and `after` stays empty.
      component.kind_ = wildcards ? Kind::Wildcard : Kind::Exact;
      component.literalPrefix_ = std::move(before);
      component.literalSuffix_ = std::move(after);
      return component;
    }
  }

  // The regular expression is only translated and compiled when no fast path applied, so a
  // translation failure surfaces only for those shapes.
  auto translated = translate_regexp(regexp);
  if (!translated) return translated.error();
  RE2::Options re2Options;
  // Errors are reported through the returned error instead of RE2's own logging.
  re2Options.set_log_errors(false);
  re2Options.set_case_sensitive(!options.ignoreCase);
  // Inputs are matched as UTF-8, which the \x{...} and \p escapes produced by translate_regexp
  // rely on.
  re2Options.set_encoding(RE2::Options::EncodingUTF8);
  auto regex = std::make_unique<RE2>(*translated, re2Options);
  // RE2 reports compile failures through ok() rather than by throwing, so the check must follow
  // construction.
  if (!regex->ok()) return make_error("invalid regular expression: " + regex->error());
  component.kind_ = Kind::Regex;
  component.regex_ = std::move(regex);
  return component;
}

// URL Pattern Standard: the "match" algorithm's per-component step: run the component's
// regular expression over the input and create a component match result.
bool Component::match(std::string_view input,
                      std::vector<std::optional<std::string>>* groups) const {
  switch (kind_) {
    case Kind::Exact:
      // Exact components have no groups, so success leaves an empty group list.
      if (input != literalPrefix_) return false;
      if (groups) groups->clear();
      return true;
    case Kind::Wildcard: {
      // The length check stops the prefix and suffix from overlapping. With prefix "ab" and suffix
      // "ba", the input "aba" starts and ends correctly but is shorter than 4 and is rejected.
      if (input.size() < literalPrefix_.size() + literalSuffix_.size() ||
          !input.starts_with(literalPrefix_) || !input.ends_with(literalSuffix_))
        return false;
      std::string_view middle = input.substr(
          literalPrefix_.size(), input.size() - literalPrefix_.size() - literalSuffix_.size());
      // A middle holding a line terminator is refused.
      if (contains_line_terminator(middle)) return false;
      // A wildcard component has exactly one group, the text between the literals.
      if (groups) groups->assign(1, std::string(middle));
      return true;
    }
    case Kind::Regex:
      break;
  }
  // ANCHOR_BOTH makes the match cover the whole input, like the "^...$" built by generate_regexp.
  const re2::StringPiece text(input.data(), input.size());
  // Without groups to report, RE2 can answer from its DFA alone.
  if (!groups) return regex_->Match(text, 0, input.size(), RE2::ANCHOR_BOTH, nullptr, 0);
  const int captures = regex_->NumberOfCapturingGroups();
  // Slot 0 receives the whole match; the capturing groups follow from slot 1.
  std::vector<re2::StringPiece> pieces(std::size_t(captures) + 1);
  if (!regex_->Match(text, 0, input.size(), RE2::ANCHOR_BOTH, pieces.data(), captures + 1))
    return false;
  if (groups) {
    groups->clear();
    // Reporting stops at the number of group names, so extra captures from inside a part's own
    // regular expression are not reported.
    for (std::size_t i = 1; i < pieces.size() && i <= names_.size(); ++i) {
      // RE2 leaves a null data pointer for a group that took no part, which is reported as nullopt
      // rather than an empty string.
      if (pieces[i].data() == nullptr)
        groups->emplace_back(std::nullopt);
      else
        groups->emplace_back(std::string(pieces[i].data(), pieces[i].size()));
    }
  }
  return true;
}

}  // namespace deskshell::url_pattern
