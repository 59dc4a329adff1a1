/*
 * Turns URL pattern text into parts and back, and splits a constructor string into URL components.
 * The tokenizer scans decoded code points into tokens that always end with an End token. In strict
 * mode it fails on bad syntax; in lenient mode it records InvalidChar tokens instead.
 * PatternParser folds the tokens into Part records, passing fixed text, prefixes and suffixes
 * through the encoding callback. generate_regexp and generate_pattern_string render a part list as
 * a regular expression or a normalized pattern string. ConstructorStringParser runs a state
 * machine over lenient tokens, rewinding to rescan once it knows which component it is in, and
 * records each component's source text.
 */
#include "url_pattern_parser.hpp"

#include <optional>

#include "codepoints.hpp"

namespace deskshell::url_pattern {
namespace {

using codepoints::encode_utf8;

// URL Pattern Standard: is a valid name code point.
bool is_valid_name_code_point(char32_t c, bool first) {
  // The first code point of a name has a narrower set than the later ones.
  if (first) return c == '$' || c == '_' || codepoints::is_id_start(c);
  return c == '$' || c == 0x200C || c == 0x200D || codepoints::is_id_continue(c);
}

char32_t first_code_point(std::string_view s) {
  // At most four bytes are decoded, enough for one UTF-8 sequence. Empty input yields 0, which no
  // caller treats as a name character.
  auto cps = codepoints::decode_utf8(s.substr(0, std::min<std::size_t>(s.size(), 4)));
  return cps.empty() ? 0 : cps[0];
}

// URL Pattern Standard: tokenize (a tokenizer with its input, policy, token list, index,
// next index and code point).
class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : in_(input), policy_(policy) {}

  // URL Pattern Standard: tokenize, step "while tokenizer's index is less than input's code
  // point length", one branch per code point class in the standard's order.
  Result<std::vector<Token>> run() {
    // index_ is the start of the token being built; next_ is one past the code point just read.
    // Each branch either adds a token, which moves index_ on, or records a lenient error.
    while (index_ < in_.size()) {
      seek_and_get_next(index_);
      if (cp_ == '*') {
        add_default(TokenType::Asterisk);
      } else if (cp_ == '+' || cp_ == '?') {
        add_default(TokenType::OtherModifier);
      } else if (cp_ == '\\') {
        // A backslash as the last code point escapes nothing. In lenient mode it becomes an
        // InvalidChar token holding just the backslash.
        if (index_ == in_.size() - 1) {
          if (auto r = error(next_, index_); !r) return r.error();
          continue;
        }
        // The EscapedChar token's value is the escaped code point alone, without the backslash.
        std::size_t escapedIndex = next_;
        get_next();
        add(TokenType::EscapedChar, next_, escapedIndex, next_ - escapedIndex);
      } else if (cp_ == '{') {
        add_default(TokenType::Open);
      } else if (cp_ == '}') {
        add_default(TokenType::Close);
      } else if (cp_ == ':') {
        // Name token: every valid name code point after the ':'.
        std::size_t namePosition = next_;
        const std::size_t nameStart = namePosition;
        // Collects name code points after the ':'. For ":id/" the name is "id" and scanning
        // resumes at '/'.
        while (namePosition < in_.size()) {
          seek_and_get_next(namePosition);
          if (!is_valid_name_code_point(cp_, namePosition == nameStart)) break;
          namePosition = next_;
        }
        // A ':' with no valid name after it is an error. In lenient mode the ':' alone becomes an
        // InvalidChar token.
        if (namePosition <= nameStart) {
          if (auto r = error(nameStart, index_); !r) return r.error();
          continue;
        }
        add(TokenType::Name, namePosition, nameStart, namePosition - nameStart);
      } else if (cp_ == '(') {
        if (auto r = regexp(); !r) return r.error();
      } else {
        add_default(TokenType::Char);
      }
    }
    // The End token is always added; both parsers rely on it, and safe_token falls back to it.
    add(TokenType::End, index_, index_, 0);
    return std::move(tokens_);
  }

 private:
  // URL Pattern Standard: get the next code point; seek and get the next code point.
  void get_next() { cp_ = in_[next_++]; }
  void seek_and_get_next(std::size_t index) {
    next_ = index;
    get_next();
  }
  // URL Pattern Standard: add a token; add a token with default position and length.
  void add(TokenType type, std::size_t nextPosition, std::size_t valuePosition,
           std::size_t valueLength) {
    // Each token records the code point offset where it starts and its value as UTF-8. index_ then
    // moves to nextPosition, which may lie past the value, for example after a regexp's closing
    // ')'.
    tokens_.push_back({type, index_, encode_utf8(in_.substr(valuePosition, valueLength))});
    index_ = nextPosition;
  }
  void add_default(TokenType type) { add(type, next_, index_, next_ - index_); }
  // URL Pattern Standard: process a tokenizing error.
  Result<void> error(std::size_t nextPosition, std::size_t valuePosition) {
    // Strict mode aborts the whole tokenize; lenient mode records the span as InvalidChar and
    // scanning continues.
    if (policy_ == TokenizePolicy::Strict) return make_error("invalid pattern syntax");
    add(TokenType::InvalidChar, nextPosition, valuePosition, nextPosition - valuePosition);
    return {};
  }

  // URL Pattern Standard: tokenize, the U+0028 (() branch: a regexp token up to the
  // balancing ')', refusing non-ASCII, a leading '?' and unnamed inner groups.
  Result<void> regexp() {
    // depth counts the opening '(' already read; start is the first code point inside it.
    std::size_t depth = 1;
    std::size_t position = next_;
    const std::size_t start = position;
    bool failed = false;
    while (position < in_.size()) {
      seek_and_get_next(position);
      // Regexp text must be ASCII, and it may not begin with '?'. On any failure in lenient mode,
      // error(start, index_) records just the '(' as InvalidChar, and the scan resumes right after
      // it.
      if (cp_ > 0x7F) {
        if (auto r = error(start, index_); !r) return r;
        failed = true;
        break;
      }
      if (position == start && cp_ == '?') {
        if (auto r = error(start, index_); !r) return r;
        failed = true;
        break;
      }
      // An escape pair is kept as written in the value, so an escaped ')' or '(' does not change
      // the depth.
      if (cp_ == '\\') {
        if (position == in_.size() - 1) {
          if (auto r = error(start, index_); !r) return r;
          failed = true;
          break;
        }
        get_next();
        if (cp_ > 0x7F) {
          if (auto r = error(start, index_); !r) return r;
          failed = true;
          break;
        }
        position = next_;
        continue;
      }
      // Only the ')' that brings depth to zero ends the token; position then points past it.
      if (cp_ == ')') {
        if (--depth == 0) {
          position = next_;
          break;
        }
      } else if (cp_ == '(') {
        // A nested group must start with '?', for a non-capturing, named or lookaround group.
        // "(a(?:b))" is accepted and "(a(b))" is refused.
        ++depth;
        if (position == in_.size() - 1) {
          if (auto r = error(start, index_); !r) return r;
          failed = true;
          break;
        }
        std::size_t temporary = next_;
        get_next();
        if (cp_ != '?') {
          if (auto r = error(start, index_); !r) return r;
          failed = true;
          break;
        }
        // Rewinding next_ lets the '?' be scanned again as an ordinary character on the next pass.
        next_ = temporary;
      }
      position = next_;
    }
    // The error was already recorded in lenient mode, or returned in strict mode.
    if (failed) return {};
    if (depth != 0) return error(start, index_);
    // The closing ')' is excluded from the value. For "(ab)" at offset 0: start is 1, position
    // ends at 4, so the length is 2 and the value is "ab". An empty "()" is an error.
    std::size_t length = position - start - 1;
    if (length == 0) return error(start, index_);
    add(TokenType::Regexp, position, start, length);
    return {};
  }

  std::u32string_view in_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0, next_ = 0;
  char32_t cp_ = 0;
};

// URL Pattern Standard: parse a pattern string (the pattern parser with its token list,
// part list, pending fixed value, index and next numeric name).
class PatternParser {
 public:
  // The segment wildcard text depends only on the options, so it is computed once. It is compared
  // against each part's regexp to classify the part.
  PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segmentWildcard_(segment_wildcard_regexp(options)) {}

  // URL Pattern Standard: parse a pattern string, step "while parser's index is less than
  // parser's token list size".
  Result<std::vector<Part>> run() {
    // Each pass consumes one construct. First it tries a char then a name then a regexp or
    // wildcard, which together form a group with an optional one-character prefix. Otherwise it
    // tries plain text, then a braced group, then End.
    while (index_ < tokens_.size()) {
      const Token* charToken = try_consume(TokenType::Char);
      const Token* nameToken = try_consume(TokenType::Name);
      const Token* regexpOrWildcard = try_consume_regexp_or_wildcard(nameToken);
      if (nameToken || regexpOrWildcard) {
        // The preceding char is kept as the part's prefix only if it equals the options' prefix.
        // Otherwise it joins the pending fixed text. With prefix "/", "/:id" gives a part with
        // prefix "/", while "-:id" gives fixed text "-" and an unprefixed part.
        std::string prefix = charToken ? charToken->value : std::string();
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_ += prefix;
          prefix.clear();
        }
        // Fixed text gathered so far must become its own part before the new part, so part order
        // follows the source.
        if (auto r = flush_pending(); !r) return r.error();
        const Token* modifier = try_consume_modifier();
        if (auto r = add_part(prefix, nameToken, regexpOrWildcard, "", modifier); !r)
          return r.error();
        continue;
      }
      const Token* fixed = charToken ? charToken : try_consume(TokenType::EscapedChar);
      if (fixed) {
        pending_ += fixed->value;
        continue;
      }
      // Open token: prefix, name, regexp or wildcard, suffix, required close.
      if (try_consume(TokenType::Open)) {
        std::string prefix = consume_text();
        const Token* name = try_consume(TokenType::Name);
        const Token* regexpOrWc = try_consume_regexp_or_wildcard(name);
        std::string suffix = consume_text();
        if (!try_consume(TokenType::Close)) return make_error("invalid pattern: expected '}'");
        const Token* modifier = try_consume_modifier();
        if (auto r = add_part(prefix, name, regexpOrWc, suffix, modifier); !r) return r.error();
        continue;
      }
      // Anything else ends the pattern only if it is the End token. A stray Close or modifier
      // token is an error.
      if (auto r = flush_pending(); !r) return r.error();
      if (!try_consume(TokenType::End)) return make_error("invalid pattern: unexpected token");
    }
    return std::move(parts_);
  }

 private:
  // URL Pattern Standard: try to consume a token; try to consume a modifier token; try to
  // consume a regexp or wildcard token; consume text.
  const Token* try_consume(TokenType type) {
    // A match moves index_ forward by one token; a mismatch consumes nothing.
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    const Token* t = try_consume(TokenType::OtherModifier);
    return t ? t : try_consume(TokenType::Asterisk);
  }
  const Token* try_consume_regexp_or_wildcard(const Token* name) {
    const Token* t = try_consume(TokenType::Regexp);
    // An asterisk counts as a wildcard only without a name. In ":id*" the '*' is left to be read
    // as a modifier.
    if (!name && !t) t = try_consume(TokenType::Asterisk);
    return t;
  }
  // Concatenates consecutive char and escaped-char values, which the tokenizer has already
  // stripped of backslashes.
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* t = try_consume(TokenType::Char);
      if (!t) t = try_consume(TokenType::EscapedChar);
      if (!t) break;
      result += t->value;
    }
    return result;
  }
  // URL Pattern Standard: maybe add a part from the pending fixed value.
  Result<void> flush_pending() {
    // Empty pending text adds no part. Otherwise the text goes through the encoding callback, and
    // a callback error is passed straight back.
    if (pending_.empty()) return {};
    auto encoded = encode_(pending_);
    if (!encoded) return encoded.error();
    pending_.clear();
    parts_.push_back({PartType::FixedText, std::move(encoded.value()), Modifier::None, "", "", ""});
    return {};
  }

  // URL Pattern Standard: add a part (with the is-a-duplicate-name check).
  Result<void> add_part(const std::string& prefix, const Token* nameToken,
                        const Token* regexpOrWildcard, const std::string& suffix,
                        const Token* modifierToken) {
    Modifier modifier = Modifier::None;
    if (modifierToken) {
      if (modifierToken->value == "?")
        modifier = Modifier::Optional;
      else if (modifierToken->value == "*")
        modifier = Modifier::ZeroOrMore;
      else if (modifierToken->value == "+")
        modifier = Modifier::OneOrMore;
    }
    // A braced group with text only and no modifier, such as "{abc}", just extends the pending
    // fixed text so it merges with neighbouring text.
    if (!nameToken && !regexpOrWildcard && modifier == Modifier::None) {
      pending_ += prefix;
      return {};
    }
    if (auto r = flush_pending(); !r) return r;
    // Text-only with a modifier, such as "{abc}?", becomes its own FixedText part. "{}?" adds
    // nothing.
    if (!nameToken && !regexpOrWildcard) {
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return encoded.error();
      parts_.push_back({PartType::FixedText, std::move(encoded.value()), modifier, "", "", ""});
      return {};
    }
    // No regexp means the segment wildcard, and a '*' token means the full wildcard. Otherwise the
    // regexp token's text is used.
    std::string regexpValue;
    if (!regexpOrWildcard)
      regexpValue = segmentWildcard_;
    else if (regexpOrWildcard->type == TokenType::Asterisk)
      regexpValue = kFullWildcardRegexp;
    else
      regexpValue = regexpOrWildcard->value;
    PartType type = PartType::Regexp;
    // A regexp whose text equals a wildcard's is stored as that wildcard type with an empty value.
    // With delimiter "/", the text "[^\/]+?" becomes SegmentWildcard.
    if (regexpValue == segmentWildcard_) {
      type = PartType::SegmentWildcard;
      regexpValue.clear();
    } else if (regexpValue == kFullWildcardRegexp) {
      type = PartType::FullWildcard;
      regexpValue.clear();
    }
    std::string name;
    if (nameToken)
      name = nameToken->value;
    else
      name = std::to_string(nextNumericName_++);
    // Names must be unique across the parts so far; FixedText parts carry an empty name.
    for (const Part& p : parts_)
      if (p.name == name) return make_error("invalid pattern: duplicate group name " + name);
    // The prefix and suffix are encoded here, so callers see them in their encoded form.
    auto encodedPrefix = encode_(prefix);
    if (!encodedPrefix) return encodedPrefix.error();
    auto encodedSuffix = encode_(suffix);
    if (!encodedSuffix) return encodedSuffix.error();
    parts_.push_back({type, std::move(regexpValue), modifier, std::move(name),
                      std::move(encodedPrefix.value()), std::move(encodedSuffix.value())});
    return {};
  }

  std::vector<Token> tokens_;
  const Options& options_;
  const EncodingCallback& encode_;
  std::string segmentWildcard_;
  std::vector<Part> parts_;
  std::string pending_;
  std::size_t index_ = 0;
  std::size_t nextNumericName_ = 0;
};

// Maps a modifier to the character that follows a group in both the regular expression and the
// pattern string.
const char* modifier_string(Modifier m) {
  switch (m) {
    case Modifier::Optional:
      return "?";
    case Modifier::ZeroOrMore:
      return "*";
    case Modifier::OneOrMore:
      return "+";
    case Modifier::None:
      return "";
  }
  // Only reached for a value outside the enumerators.
  return "";
}

}  // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  // The tokenizer is single-use, built fresh for each input.
  return Tokenizer(input, policy).run();
}

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               const EncodingCallback& encode) {
  // Pattern strings are tokenized strictly, so any tokenizing error fails the parse.
  auto tokens = tokenize(codepoints::decode_utf8(input), TokenizePolicy::Strict);
  if (!tokens) return tokens.error();
  return PatternParser(std::move(tokens.value()), options, encode).run();
}

// URL Pattern Standard: escape a pattern string.
std::string escape_pattern_string(std::string_view input) {
  // Works byte by byte; the escaped characters are all ASCII, so bytes of multi-byte UTF-8
  // sequences pass through. "a*b" becomes "a\*b".
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// URL Pattern Standard: escape a regexp string.
std::string escape_regexp_string(std::string_view input) {
  // Escapes every ECMAScript syntax character, including '/', so "a.b" becomes "a\.b".
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// URL Pattern Standard: generate a segment wildcard regexp.
std::string segment_wildcard_regexp(const Options& options) {
  // A lazy run of anything but the delimiter; with delimiter "/" this gives "[^\/]+?".
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

// URL Pattern Standard: generate a regular expression and name list.
std::string generate_regexp(const std::vector<Part>& parts, const Options& options,
                            std::vector<std::string>& names) {
  const std::string segmentWildcard = segment_wildcard_regexp(options);
  // The expression is anchored at both ends and each non-fixed part adds one capturing group. This
  // keeps capture order aligned with `names` unless a part's own regexp holds groups.
  std::string result = "^";
  for (const Part& part : parts) {
    const std::string mod = modifier_string(part.modifier);
    if (part.type == PartType::FixedText) {
      // Fixed text is escaped, and wrapped in a non-capturing group only when a modifier must
      // apply to all of it.
      if (part.modifier == Modifier::None)
        result += escape_regexp_string(part.value);
      else
        result += "(?:" + escape_regexp_string(part.value) + ")" + mod;
      continue;
    }
    names.push_back(part.name);
    std::string value = part.value;
    if (part.type == PartType::SegmentWildcard)
      value = segmentWildcard;
    else if (part.type == PartType::FullWildcard)
      value = kFullWildcardRegexp;
    // None and Optional capture one occurrence. For '+' and '*' the capture spans the whole
    // repetition.
    const bool single = part.modifier == Modifier::None || part.modifier == Modifier::Optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single)
        result += "(" + value + ")" + mod;
      else
        result += "((?:" + value + ")" + mod + ")";
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (single) {
      // With a prefix or suffix, both sit outside the capture, so the group holds only the matched
      // value. For a "/:id" part with delimiter "/" this gives "(?:\/([^\/]+?))".
      result += "(?:" + prefix + "(" + value + ")" + suffix + ")" + mod;
      continue;
    }
    // A repeated part captures the first value and then each further suffix+prefix+value run
    // together. "/:id+" becomes "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))", and '*' then makes the
    // whole group optional.
    result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" +
              suffix + ")";
    if (part.modifier == Modifier::ZeroOrMore) result += "?";
  }
  result += "$";
  return result;
}

// URL Pattern Standard: generate a pattern string.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  // Rebuilds a pattern string that should parse back to the same parts. Each part's spelling
  // depends on its neighbours.
  const std::string segmentWildcard = segment_wildcard_regexp(options);
  std::string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    const std::string mod = modifier_string(part.modifier);
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None)
        result += escape_pattern_string(part.value);
      else {
        result.push_back('{');
        result += escape_pattern_string(part.value);
        result.push_back('}');
        result += mod;
      }
      continue;
    }
    // Generated names start with a digit and are left out of the output.
    const bool customName =
        !part.name.empty() && !codepoints::is_ascii_digit(char32_t(part.name[0]));
    // Braces are needed for a suffix, or for a prefix that the parser would not take as the
    // default prefix.
    bool needsGrouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare named segment wildcard must be braced when the next part could extend it. Fixed text
    // starting with a name character would lengthen the name, so ":id" then "x" is written
    // "{:id}x". A following unnamed group would bind to this name.
    if (!needsGrouping && customName && part.type == PartType::SegmentWildcard &&
        part.modifier == Modifier::None && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        needsGrouping =
            !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needsGrouping = !next->name.empty() && codepoints::is_ascii_digit(char32_t(next->name[0]));
      }
    }
    // A fixed text ending in the prefix character would donate it as this part's prefix when
    // reparsed. For fixed "foo/" followed by an unprefixed ":id", the output is "foo/{:id}".
    if (!needsGrouping && part.prefix.empty() && previous &&
        previous->type == PartType::FixedText && !previous->value.empty() &&
        !options.prefix.empty() && previous->value.back() == options.prefix.back())
      needsGrouping = true;
    if (needsGrouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (customName) result += ":" + part.name;
    if (part.type == PartType::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !customName) {
      result += "(" + segmentWildcard + ")";
    } else if (part.type == PartType::FullWildcard) {
      // An unnamed full wildcard is written "*" unless it follows an unmodified non-fixed part
      // with no braces or prefix. There a '*' would be read as that part's modifier, so the
      // explicit regular expression is written instead.
      if (!customName &&
          (!previous || previous->type == PartType::FixedText ||
           previous->modifier != Modifier::None || needsGrouping || !part.prefix.empty()))
        result += "*";
      else
        result += "(" + std::string(kFullWildcardRegexp) + ")";
    }
    // A suffix starting with a name character is escaped so it is not read as part of the name.
    if (part.type == PartType::SegmentWildcard && customName && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false))
      result += "\\";
    result += escape_pattern_string(part.suffix);
    if (needsGrouping) result += "}";
    // The modifier goes after the closing brace, so it applies to the whole group.
    result += mod;
  }
  return result;
}

// ---- constructor strings ------------------------------------------------------

namespace {

// URL Pattern Standard: the constructor string parser's states.
enum class CState {
  // Init is the state before a protocol ':' has been seen; Authority decides between userinfo and
  // host.
  Init,
  Protocol,
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done
};

// Init, Authority and Done record no component.
std::optional<UrlComponent> component_of(CState s) {
  switch (s) {
    case CState::Protocol:
      return UrlComponent::Protocol;
    case CState::Username:
      return UrlComponent::Username;
    case CState::Password:
      return UrlComponent::Password;
    case CState::Hostname:
      return UrlComponent::Hostname;
    case CState::Port:
      return UrlComponent::Port;
    case CState::Pathname:
      return UrlComponent::Pathname;
    case CState::Search:
      return UrlComponent::Search;
    case CState::Hash:
      return UrlComponent::Hash;
    default:
      return std::nullopt;
  }
}

// URL Pattern Standard: parse a constructor string.
class ConstructorStringParser {
 public:
  // The decoded input is kept because component text is cut from it by token code point offsets.
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens,
                          const ProtocolIsSpecial& protocolIsSpecial)
      : in_(std::move(input)), tokens_(std::move(tokens)), protocolIsSpecial_(protocolIsSpecial) {}

  // URL Pattern Standard: parse a constructor string, step "while parser's token index is
  // less than parser's token list size".
  Result<UrlPatternInit> run() {
    // tokenIncrement_ is reset to 1 on each pass. change_state and rewind set it to 0 once they
    // have moved tokenIndex_ themselves.
    while (tokenIndex_ < tokens_.size()) {
      tokenIncrement_ = 1;
      if (tokens_[tokenIndex_].type == TokenType::End) {
        // Reaching End without a protocol ':' means the string has no protocol. The parser rewinds
        // to the start and reads it as a hash if it begins with '#', a search if it begins with
        // '?', and a pathname otherwise.
        if (state_ == CState::Init) {
          rewind();
          if (is_hash_prefix())
            change_state(CState::Hash, 1);
          else if (is_search_prefix())
            change_state(CState::Search, 1);
          else
            change_state(CState::Pathname, 0);
          tokenIndex_ += tokenIncrement_;
          continue;
        }
        if (state_ == CState::Authority) {
          rewind_and_set(CState::Hostname);
          tokenIndex_ += tokenIncrement_;
          continue;
        }
        // Any other state at End stores its component through change_state and stops.
        change_state(CState::Done, 0);
        break;
      }
      // Tokens inside "{...}" are skipped, so delimiters in a group do not split components. The
      // Close token that ends the group is passed on to the state switch.
      if (tokens_[tokenIndex_].type == TokenType::Open) {
        ++groupDepth_;
        tokenIndex_ += tokenIncrement_;
        continue;
      }
      if (groupDepth_ > 0) {
        if (tokens_[tokenIndex_].type == TokenType::Close) {
          --groupDepth_;
        } else {
          tokenIndex_ += tokenIncrement_;
          continue;
        }
      }
      switch (state_) {
        // "init" state.
        case CState::Init:
          // The first ':' outside a group shows a protocol exists, so the text is rescanned from
          // the start in the Protocol state.
          if (is_char(tokenIndex_, ":")) rewind_and_set(CState::Protocol);
          break;
        // "protocol" state (compute protocol matches a special scheme flag;
        // next is authority slashes).
        case CState::Protocol:
          if (is_char(tokenIndex_, ":")) {
            // The callback decides whether the protocol text is special; a callback error aborts
            // parsing.
            auto special = protocolIsSpecial_(component_string());
            if (!special) return special.error();
            protocolIsSpecial = special.value();
            CState next = CState::Pathname;
            std::size_t skip = 1;
            // "://" skips three tokens into Authority. A special protocol without slashes, as in
            // "https:host", still goes to Authority. Others go to Pathname.
            if (is_char(tokenIndex_ + 1, "/") && is_char(tokenIndex_ + 2, "/")) {
              next = CState::Authority;
              skip = 3;
            } else if (protocolIsSpecial) {
              next = CState::Authority;
            }
            change_state(next, skip);
          }
          break;
        // "authority" state (is an identity terminator).
        case CState::Authority:
          // '@' shows the authority holds userinfo, so it is rescanned as a username. A '/', '?'
          // or '#' first means no userinfo, and it is rescanned as a hostname.
          if (is_char(tokenIndex_, "@"))
            rewind_and_set(CState::Username);
          else if (is_char(tokenIndex_, "/") || is_search_prefix() || is_hash_prefix())
            rewind_and_set(CState::Hostname);
          break;
        // "username" state (is a password prefix).
        case CState::Username:
          if (is_char(tokenIndex_, ":"))
            change_state(CState::Password, 1);
          else if (is_char(tokenIndex_, "@"))
            change_state(CState::Hostname, 1);
          break;
        // "password" state.
        case CState::Password:
          if (is_char(tokenIndex_, "@")) change_state(CState::Hostname, 1);
          break;
        // "hostname" state (is an IPv6 open / close, is a port prefix).
        case CState::Hostname:
          // Brackets are counted so a ':' inside an IPv6 literal is not read as a port separator.
          if (is_char(tokenIndex_, "["))
            ++bracketDepth_;
          else if (is_char(tokenIndex_, "]"))
            --bracketDepth_;
          else if (is_char(tokenIndex_, ":") && bracketDepth_ == 0)
            change_state(CState::Port, 1);
          else if (is_char(tokenIndex_, "/"))
            change_state(CState::Pathname, 0);
          else if (is_search_prefix())
            change_state(CState::Search, 1);
          else if (is_hash_prefix())
            change_state(CState::Hash, 1);
          break;
        // "port" state.
        case CState::Port:
          // A '/' moves to Pathname without skipping, because the slash belongs to the path.
          if (is_char(tokenIndex_, "/"))
            change_state(CState::Pathname, 0);
          else if (is_search_prefix())
            change_state(CState::Search, 1);
          else if (is_hash_prefix())
            change_state(CState::Hash, 1);
          break;
        // "pathname" state.
        case CState::Pathname:
          if (is_search_prefix())
            change_state(CState::Search, 1);
          else if (is_hash_prefix())
            change_state(CState::Hash, 1);
          break;
        // "search" state.
        case CState::Search:
          if (is_hash_prefix()) change_state(CState::Hash, 1);
          break;
        // "hash" and "done" states: nothing to do.
        case CState::Hash:
        case CState::Done:
          break;
      }
      tokenIndex_ += tokenIncrement_;
    }
    // A URL with a hostname but no port gets an explicit empty port.
    if (result_[UrlComponent::Hostname] && !result_[UrlComponent::Port])
      result_[UrlComponent::Port] = std::string();
    return std::move(result_);
  }

 private:
  // URL Pattern Standard: get a safe token; is a non-special pattern char; is a search
  // prefix; is a hash prefix.
  const Token& safe_token(std::size_t i) const {
    // Indexes past the end yield the last token, which is End.
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  bool is_char(std::size_t i, std::string_view value) const {
    const Token& t = safe_token(i);
    if (t.value != value) return false;
    // The value must match and the token must be character-like, so "?" lexed as a modifier is not
    // accepted here.
    return t.type == TokenType::Char || t.type == TokenType::EscapedChar ||
           t.type == TokenType::InvalidChar;
  }
  bool is_search_prefix() const {
    if (is_char(tokenIndex_, "?")) return true;
    // A '?' lexed as a modifier still starts the search unless it follows a name, regexp, group
    // close or asterisk, where it modifies that part. "/foo?bar" starts a search; ":id?" does not.
    if (tokens_[tokenIndex_].value != "?") return false;
    if (tokenIndex_ == 0) return true;
    TokenType previous = safe_token(tokenIndex_ - 1).type;
    return !(previous == TokenType::Name || previous == TokenType::Regexp ||
             previous == TokenType::Close || previous == TokenType::Asterisk);
  }
  bool is_hash_prefix() const { return is_char(tokenIndex_, "#"); }
  // URL Pattern Standard: rewind; rewind and set state; make a component string.
  void rewind() {
    // Moves back to the start of the current component so it can be rescanned in another state;
    // the zero increment keeps the main loop from stepping past it.
    tokenIndex_ = componentStart_;
    tokenIncrement_ = 0;
  }
  void rewind_and_set(CState s) {
    rewind();
    state_ = s;
  }
  std::string component_string() const {
    const Token& token = tokens_[tokenIndex_];
    std::size_t start = safe_token(componentStart_).index;
    return codepoints::encode_utf8(std::u32string_view(in_).substr(start, token.index - start));
  }
  bool state_in(std::initializer_list<CState> set, CState s) const {
    for (CState x : set)
      if (x == s) return true;
    return false;
  }
  // URL Pattern Standard: change state.
  void change_state(CState next, std::size_t skip) {
    // The state being left stores its text as that component.
    if (auto c = component_of(state_)) result_[*c] = component_string();
    if (state_ != CState::Init && next != CState::Done) {
      using enum CState;
      if (state_in({Protocol, Authority, Username, Password}, state_) &&
          state_in({Port, Pathname, Search, Hash}, next) && !result_[UrlComponent::Hostname])
        result_[UrlComponent::Hostname] = std::string();
      if (state_in({Protocol, Authority, Username, Password, Hostname, Port}, state_) &&
          state_in({Search, Hash}, next) && !result_[UrlComponent::Pathname])
        result_[UrlComponent::Pathname] = protocolIsSpecial ? "/" : "";
      if (state_in({Protocol, Authority, Username, Password, Hostname, Port, Pathname}, state_) &&
          next == Hash && !result_[UrlComponent::Search])
        result_[UrlComponent::Search] = std::string();
    }
    state_ = next;
    // The delimiter tokens are skipped, and the next component starts after them.
    tokenIndex_ += skip;
    componentStart_ = tokenIndex_;
    tokenIncrement_ = 0;
  }

  std::u32string in_;
  std::vector<Token> tokens_;
  const ProtocolIsSpecial& protocolIsSpecial_;
  UrlPatternInit result_;
  CState state_ = CState::Init;
  std::size_t componentStart_ = 0, tokenIndex_ = 0, tokenIncrement_ = 1;
  std::size_t groupDepth_ = 0;
  long bracketDepth_ = 0;
  // Set when the protocol ends and used later to choose the default pathname.
  bool protocolIsSpecial = false;
};

}  // namespace

Result<UrlPatternInit> parse_constructor_string(std::string_view input,
                                                const ProtocolIsSpecial& protocolIsSpecial) {
  std::u32string cps = codepoints::decode_utf8(input);
  // Lenient tokenizing turns characters that are invalid in a pattern, such as a bare ':' or '('
  // in a URL, into InvalidChar tokens rather than failing.
  auto tokens = tokenize(cps, TokenizePolicy::Lenient);
  if (!tokens) return tokens.error();
  return ConstructorStringParser(std::move(cps), std::move(tokens.value()), protocolIsSpecial)
      .run();
}

}  // namespace deskshell::url_pattern
