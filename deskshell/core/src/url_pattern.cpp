/*
 * Compiles URL patterns and tests URLs against them. Both create overloads end in compile_init:
 * process_init (pattern type) fills gaps from an optional base URL, missing components become "*",
 * a scheme's default port is dropped, and each of the eight components is compiled with its
 * canonicalizer and options into a shared Compiled. test and exec first turn the input into eight
 * strings through input_values, using process_init (url type) for an init or url::parse for a
 * string, then match each component in order. Fixed text is canonicalized by running the URL
 * parser from a chosen state on a throwaway Url.
 */
#include "deskshell/url_pattern.hpp"

#include <initializer_list>

#include "codepoints.hpp"
#include "deskshell/url.hpp"
#include "url_pattern_component.hpp"
#include "url_pattern_parser.hpp"

namespace deskshell {

using url_pattern::Component;
using url_pattern::EncodingCallback;
using url_pattern::Options;

// One compiled component per UrlComponent, indexed by the enum's value, plus the text that
// source() returns. compile_init hands a Compiled out only after all eight slots are filled, so
// operator[] and the matchers dereference the optionals without checking.
struct UrlPattern::Compiled {
  std::array<std::optional<Component>, kUrlComponentCount> components;
  std::string source;

  const Component& operator[](UrlComponent c) const { return *components[std::size_t(c)]; }
};

namespace {

// The order in which create(init) writes the given components into its generated source text.
constexpr std::array<UrlComponent, kUrlComponentCount> kAllComponents = {
    UrlComponent::Protocol, UrlComponent::Username, UrlComponent::Password, UrlComponent::Hostname,
    UrlComponent::Port,     UrlComponent::Pathname, UrlComponent::Search,   UrlComponent::Hash};

Error type_error(std::string what) {
  return make_error("TypeError: " + std::move(what));
}

// ---- canonicalization of fixed text, through the URL parser -----------------

// URL Pattern Standard: canonicalize a protocol.
Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto parsed = url::parse(std::string(value) + "://dummy.invalid/");
  if (!parsed) return type_error("invalid protocol '" + std::string(value) + "'");
  return parsed->scheme;
}

// URL Pattern Standard: canonicalize a username; canonicalize a password.
Result<std::string> canonicalize_userinfo(std::string_view value) {
  // Userinfo is only percent-encoded, so this never returns an error. process_init relies on that
  // when it calls value() unchecked.
  return url::percent_encode(value, url::EncodeSet::Userinfo);
}

// URL Pattern Standard: canonicalize a hostname.
Result<std::string> canonicalize_hostname(std::string_view value,
                                          std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  url::Url dummy;
  // Without a protocol (or with an empty one) host names get the special
  // (domain) treatment: IDNA, IPv4 forms, lower case. Only a known
  // non-special protocol makes the host opaque.
  dummy.scheme = protocol && !protocol->empty() ? std::string(*protocol) : "https";
  // The parser starts in its hostname state, so the dummy scheme set above decides whether the
  // host is treated as a domain or as an opaque host.
  if (!url::parse_into(value, dummy, url::ParseState::Hostname))
    return type_error("invalid hostname '" + std::string(value) + "'");
  // An absent host gives an empty string, not an error.
  return dummy.host.value_or(std::string());
}

// URL Pattern Standard: canonicalize an IPv6 hostname.
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  for (char c : value) {
    char32_t cp = char32_t(static_cast<unsigned char>(c));
    // Only hex digits, brackets and colons are accepted, and hex letters are lower-cased. For
    // example "[::AB]" becomes "[::ab]", while "[::g]" is a TypeError.
    if (!codepoints::is_ascii_hex(cp) && c != '[' && c != ']' && c != ':')
      return type_error("invalid IPv6 hostname '" + std::string(value) + "'");
    out.push_back(char(codepoints::ascii_lower(cp)));
  }
  return out;
}

// URL Pattern Standard: canonicalize a port.
Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  url::Url dummy;
  // Without a protocol the dummy scheme stays empty, so the port is parsed with no scheme
  // attached.
  if (protocol) dummy.scheme = std::string(*protocol);
  if (!url::parse_into(value, dummy, url::ParseState::Port))
    return type_error("invalid port '" + std::string(value) + "'");
  // When the parser leaves the port unset, the result is the empty string.
  return dummy.port ? std::to_string(*dummy.port) : std::string();
}

// URL Pattern Standard: canonicalize a pathname.
Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leadingSlash = value.front() == '/';
  // A value with no leading slash gets the prefix "/-" so the path-start state reads it as a path.
  // The "-" keeps a first segment such as ".." from being a dot segment. For example, "foo" is
  // parsed as "/-foo" and serialized as "/-foo".
  std::string modified = leadingSlash ? std::string(value) : "/-" + std::string(value);
  url::Url dummy;
  if (!url::parse_into(modified, dummy, url::ParseState::PathStart))
    return type_error("invalid pathname '" + std::string(value) + "'");
  std::string result = dummy.serialize_path();
  // The two prefix characters are removed again, so "/-foo" gives back "foo". The min guards
  // against a serialized path shorter than two characters.
  if (!leadingSlash) result.erase(0, std::min<std::size_t>(2, result.size()));
  return result;
}

// URL Pattern Standard: canonicalize an opaque pathname.
Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  url::Url dummy;
  dummy.hasOpaquePath = true;
  // The opaque-path state appends to an existing single segment, so the dummy is set up as an
  // opaque URL whose one segment is empty.
  dummy.path.assign(1, std::string());
  if (!url::parse_into(value, dummy, url::ParseState::OpaquePath))
    return type_error("invalid pathname '" + std::string(value) + "'");
  return dummy.serialize_path();
}

// URL Pattern Standard: canonicalize a search.
Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  url::Url dummy;
  // The query is set to an empty string so the query state has an existing query to append to. The
  // fragment at 403 is set up the same way.
  dummy.query = std::string();
  if (!url::parse_into(value, dummy, url::ParseState::Query))
    return type_error("invalid search '" + std::string(value) + "'");
  return dummy.query.value_or(std::string());
}

// URL Pattern Standard: canonicalize a hash.
Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  url::Url dummy;
  dummy.fragment = std::string();
  if (!url::parse_into(value, dummy, url::ParseState::Fragment))
    return type_error("invalid hash '" + std::string(value) + "'");
  return dummy.fragment.value_or(std::string());
}

// ---- init processing -----------------------------------------------------------

enum class InitType { Pattern, Url };

// URL Pattern Standard: process a base URL string.
std::string process_base_string(std::string_view value, InitType type) {
  // For url-type processing, base URL parts are used exactly as they are. For pattern type they
  // are escaped, so a literal such as "?" in a base path is not read as pattern syntax.
  if (type != InitType::Pattern) return std::string(value);
  return url_pattern::escape_pattern_string(value);
}

// URL Pattern Standard: is an absolute pathname.
bool is_absolute_pathname(std::string_view s, InitType type) {
  if (s.empty()) return false;
  if (s[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (s.size() < 2) return false;
  // In pattern text, "\/" (an escaped slash) and "{/" (a group that starts with a slash) also
  // begin with a literal '/', so they count as absolute.
  return (s[0] == '\\' || s[0] == '{') && s[1] == '/';
}

// True when the init sets at least one of the listed components.
bool has_any(const UrlPatternInit& init, std::initializer_list<UrlComponent> list) {
  for (UrlComponent c : list)
    if (init[c]) return true;
  return false;
}

// URL Pattern Standard: process a URLPatternInit (type "pattern" or "url"; the
// process-<component>-for-init steps are the canonicalize calls).
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
  using enum UrlComponent;
  UrlPatternInit result;
  // For url type every component starts as the empty string, so a component that is neither given
  // nor inherited matches as empty. For pattern type the components stay nullopt, and compile_init
  // later turns them into "*".
  if (type == InitType::Url)
    for (auto& c : result.components) c = std::string();
  std::optional<url::Url> base;
  if (init.baseURL) {
    auto parsed = url::parse(*init.baseURL);
    if (!parsed) return type_error("invalid baseURL '" + *init.baseURL + "'");
    base = std::move(parsed.value());
    if (!init[Protocol]) result[Protocol] = process_base_string(base->scheme, type);
    if (type != InitType::Pattern && !has_any(init, {Protocol, Hostname, Port, Username}))
      result[Username] = process_base_string(base->username, type);
    if (type != InitType::Pattern && !has_any(init, {Protocol, Hostname, Port, Username, Password}))
      result[Password] = process_base_string(base->password, type);
    if (!has_any(init, {Protocol, Hostname}))
      result[Hostname] = process_base_string(base->host.value_or(std::string()), type);
    if (!has_any(init, {Protocol, Hostname, Port}))
      result[Port] = base->port ? std::to_string(*base->port) : std::string();
    if (!has_any(init, {Protocol, Hostname, Port, Pathname}))
      result[Pathname] = process_base_string(base->serialize_path(), type);
    if (!has_any(init, {Protocol, Hostname, Port, Pathname, Search}))
      result[Search] = process_base_string(base->query.value_or(std::string()), type);
    if (!has_any(init, {Protocol, Hostname, Port, Pathname, Search, Hash}))
      result[Hash] = process_base_string(base->fragment.value_or(std::string()), type);
  }
  const bool pattern = type == InitType::Pattern;
  if (init[Protocol]) {
    std::string_view v = *init[Protocol];
    // A trailing colon is stripped, so "https:" is treated as "https".
    if (!v.empty() && v.back() == ':') v.remove_suffix(1);
    if (pattern) {
      result[Protocol] = std::string(v);
    } else {
      auto c = canonicalize_protocol(v);
      if (!c) return c.error();
      result[Protocol] = std::move(c.value());
    }
  }
  if (init[Username]) {
    if (pattern)
      result[Username] = *init[Username];
    else
      result[Username] = canonicalize_userinfo(*init[Username]).value();
  }
  if (init[Password]) {
    if (pattern)
      result[Password] = *init[Password];
    else
      result[Password] = canonicalize_userinfo(*init[Password]).value();
  }
  if (init[Hostname]) {
    if (pattern) {
      result[Hostname] = *init[Hostname];
    } else {
      // The hostname is canonicalized against the protocol already stored in result, which may
      // come from the init or from the base. That is why the protocol is handled first.
      auto c = canonicalize_hostname(*init[Hostname], result[Protocol]);
      if (!c) return c.error();
      result[Hostname] = std::move(c.value());
    }
  }
  if (init[Port]) {
    if (pattern) {
      result[Port] = *init[Port];
    } else {
      auto c = canonicalize_port(*init[Port], result[Protocol]);
      if (!c) return c.error();
      result[Port] = std::move(c.value());
    }
  }
  if (init[Pathname]) {
    std::string pathname = *init[Pathname];
    // A relative pathname is joined to the base path's directory: base "/a/b" with "c" gives
    // "/a/c". This is skipped when the base has an opaque path or its path contains no '/'.
    if (base && !base->hasOpaquePath && !is_absolute_pathname(pathname, type)) {
      std::string basePath = process_base_string(base->serialize_path(), type);
      if (auto slash = basePath.rfind('/'); slash != std::string::npos)
        pathname = basePath.substr(0, slash + 1) + pathname;
    }
    if (!pattern) {
      const std::string protocol = result[Protocol].value_or(std::string());
      // An empty or special protocol gets slash-path canonicalization. Any other protocol gets the
      // opaque-path form.
      auto c = protocol.empty() || url::is_special_scheme(protocol)
                   ? canonicalize_pathname(pathname)
                   : canonicalize_opaque_pathname(pathname);
      if (!c) return c.error();
      pathname = std::move(c.value());
    }
    result[Pathname] = std::move(pathname);
  }
  if (init[Search]) {
    std::string_view v = *init[Search];
    // A leading '?' is stripped, and likewise a leading '#' for the hash at 534.
    if (!v.empty() && v.front() == '?') v.remove_prefix(1);
    if (pattern) {
      result[Search] = std::string(v);
    } else {
      auto c = canonicalize_search(v);
      if (!c) return c.error();
      result[Search] = std::move(c.value());
    }
  }
  if (init[Hash]) {
    std::string_view v = *init[Hash];
    if (!v.empty() && v.front() == '#') v.remove_prefix(1);
    if (pattern) {
      result[Hash] = std::string(v);
    } else {
      auto c = canonicalize_hash(v);
      if (!c) return c.error();
      result[Hash] = std::move(c.value());
    }
  }
  return result;
}

// URL Pattern Standard: hostname pattern is an IPv6 address.
bool is_ipv6_hostname_pattern(std::string_view s) {
  if (s.size() < 2) return false;
  // Matches "[" at the start, or "[" after an opening group "{" or an escape "\".
  return s[0] == '[' || ((s[0] == '{' || s[0] == '\\') && s[1] == '[');
}

// URL Pattern Standard: protocol component matches a special scheme.
bool matches_special_scheme(const Component& protocol) {
  // True if the protocol pattern matches any of the six special schemes. For example "http{s}?"
  // matches both "http" and "https".
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"})
    if (protocol.match(scheme, nullptr)) return true;
  return false;
}

// URL Pattern Standard: create a URL pattern (from a processed init): default the
// missing components to "*", drop a default port, compile each component.
Result<std::shared_ptr<UrlPattern::Compiled>> compile_init(const UrlPatternInit& init,
                                                           UrlPatternOptions options,
                                                           std::string source) {
  using enum UrlComponent;
  auto processed = process_init(init, InitType::Pattern);
  if (!processed) return processed.error();
  UrlPatternInit& p = processed.value();
  // Components left unset after processing match anything.
  for (auto& c : p.components)
    if (!c) c = "*";
  // The default-port check compares against the protocol pattern's text, so it only applies when
  // that text is a plain special scheme. With protocol "https" and port "443", the port becomes
  // "".
  if (url::is_special_scheme(*p[Protocol])) {
    auto port = url::default_port(*p[Protocol]);
    if (port && *p[Port] == std::to_string(*port)) p[Port] = std::string();
  }

  auto compiled = std::make_shared<UrlPattern::Compiled>();
  compiled->source = std::move(source);
  // Compiles one component with its encoding callback and options, and stores it in its slot. A
  // failure becomes a TypeError naming the component and its pattern text.
  auto put = [&](UrlComponent which, const EncodingCallback& encode,
                 const Options& opts) -> Result<void> {
    auto component = Component::compile(*p[which], encode, opts);
    if (!component) {
      return type_error("invalid " + std::string(kUrlComponentNames[std::size_t(which)]) +
                        " pattern '" + *p[which] + "': " + component.error().message);
    }
    compiled->components[std::size_t(which)].emplace(std::move(component.value()));
    return {};
  };
  const Options defaults = Options::defaults();
  if (auto r = put(Protocol, canonicalize_protocol, defaults); !r) return r.error();
  if (auto r = put(Username, canonicalize_userinfo, defaults); !r) return r.error();
  if (auto r = put(Password, canonicalize_userinfo, defaults); !r) return r.error();
  // A bracketed IPv6 pattern is encoded character by character, with only hex digits, colons and
  // brackets allowed, instead of going through the domain host parser.
  if (is_ipv6_hostname_pattern(*p[Hostname])) {
    if (auto r = put(Hostname, canonicalize_ipv6_hostname, Options::hostname()); !r)
      return r.error();
  } else {
    // Both callbacks pass no protocol, so hostnames get the domain treatment and ports are parsed
    // with an empty scheme, whatever protocol the pattern has.
    auto hostnameCallback = [](std::string_view v) {
      return canonicalize_hostname(v, std::nullopt);
    };
    if (auto r = put(Hostname, hostnameCallback, Options::hostname()); !r) return r.error();
  }
  auto portCallback = [](std::string_view v) { return canonicalize_port(v, std::nullopt); };
  if (auto r = put(Port, portCallback, defaults); !r) return r.error();
  // The caller's ignoreCase setting reaches only pathname, search and hash. Protocol through port
  // always use the defaults.
  Options compileOptions = defaults;
  compileOptions.ignoreCase = options.ignoreCase;
  // This reads the already-compiled protocol, so Protocol must be put before Pathname.
  if (matches_special_scheme((*compiled)[Protocol])) {
    Options pathOptions = Options::pathname();
    pathOptions.ignoreCase = options.ignoreCase;
    if (auto r = put(Pathname, canonicalize_pathname, pathOptions); !r) return r.error();
  } else {
    if (auto r = put(Pathname, canonicalize_opaque_pathname, compileOptions); !r) return r.error();
  }
  if (auto r = put(Search, canonicalize_search, compileOptions); !r) return r.error();
  if (auto r = put(Hash, canonicalize_hash, compileOptions); !r) return r.error();
  return compiled;
}

// URL Pattern Standard: parse a constructor string, with compute protocol matches a
// special scheme flag as its callback.
Result<UrlPatternInit> split_constructor_string(std::string_view input) {
  // The constructor-string parser calls this with the protocol text it has found. The text is
  // compiled with default options and tested against the special schemes, and any compile error
  // becomes a TypeError.
  auto protocolIsSpecial = [](std::string_view protocolPattern) -> Result<bool> {
    auto protocol = Component::compile(protocolPattern, canonicalize_protocol, Options::defaults());
    if (!protocol) return type_error(protocol.error().message);
    return matches_special_scheme(protocol.value());
  };
  auto init = url_pattern::parse_constructor_string(input, protocolIsSpecial);
  if (!init) return type_error(init.error().message);
  return init;
}

}  // namespace

Result<UrlPatternInit> UrlPattern::parse_constructor_string(std::string_view input) {
  return split_constructor_string(input);
}

Result<UrlPattern> UrlPattern::create(std::string_view input,
                                      std::optional<std::string_view> baseURL,
                                      UrlPatternOptions options) {
  auto init = split_constructor_string(input);
  if (!init) return init.error();
  // A constructor string with no protocol can only be resolved against a base URL, so without one
  // it is rejected.
  if (!baseURL && !init->components[std::size_t(UrlComponent::Protocol)])
    return type_error("a relative pattern needs a base URL");
  if (baseURL) init->baseURL = std::string(*baseURL);
  // The source text is the input string alone; a base URL given alongside it is not included.
  auto compiled = compile_init(*init, options, std::string(input));
  if (!compiled) return compiled.error();
  return UrlPattern(std::move(compiled.value()));
}

Result<UrlPattern> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options,
                                      std::optional<std::string> sourceText) {
  if (sourceText) {
    auto compiled = compile_init(init, options, std::move(*sourceText));
    if (!compiled) return compiled.error();
    return UrlPattern(std::move(compiled.value()));
  }
  // Builds source text from the given components in kAllComponents order, followed by baseURL. For
  // example, {protocol "https", pathname "/x"} gives {protocol: "https", pathname: "/x"}.
  std::string source = "{";
  for (UrlComponent c : kAllComponents) {
    if (!init[c]) continue;
    if (source.size() > 1) source += ", ";
    source += std::string(kUrlComponentNames[std::size_t(c)]) + ": \"" + *init[c] + "\"";
  }
  if (init.baseURL)
    source += std::string(source.size() > 1 ? ", " : "") + "baseURL: \"" + *init.baseURL + "\"";
  source += "}";
  auto compiled = compile_init(init, options, std::move(source));
  if (!compiled) return compiled.error();
  return UrlPattern(std::move(compiled.value()));
}

namespace {

// The eight values a URL input offers, or nullopt when it does not parse.
using ComponentValues = std::optional<std::array<std::string, kUrlComponentCount>>;

// URL Pattern Standard: match, the steps that turn the input (an init, or a URL string
// with an optional base URL) into the eight component values.
Result<ComponentValues> input_values(const UrlPatternInput& input,
                                     std::optional<std::string_view> baseURL) {
  // An unparsable input means no match, not an error. The only error is an init given together
  // with a base URL.
  const ComponentValues noMatch;
  std::array<std::string, kUrlComponentCount> values;
  if (const auto* init = std::get_if<UrlPatternInit>(&input)) {
    if (baseURL) return type_error("an init input takes no separate base URL");
    auto applied = process_init(*init, InitType::Url);
    // If an init fails canonicalization, the pattern simply does not match it.
    if (!applied) return noMatch;
    for (std::size_t i = 0; i < kUrlComponentCount; ++i)
      values[i] = applied->components[i].value_or(std::string());
    return ComponentValues(std::move(values));
  }
  // A permission check tests one page URL against several patterns in a
  // row; remembering the last URL parsed on this thread saves re-parsing it.
  struct LastParsed {
    std::string url;
    ComponentValues values;
  };
  // The cache is per thread and holds one entry: the last string without a base URL, up to 4096
  // characters, that parsed successfully. It is consulted only under those same conditions, and a
  // hit returns a copy of the stored values.
  thread_local LastParsed last;
  const std::string& text = std::get<std::string>(input);
  constexpr std::size_t kCacheableLength = 4096;
  if (!baseURL && text.size() <= kCacheableLength && last.values && last.url == text)
    return last.values;
  std::optional<url::Url> base;
  if (baseURL) {
    auto parsed = url::parse(*baseURL);
    if (!parsed) return noMatch;
    base = std::move(parsed.value());
  }
  auto parsed = url::parse(text, base ? &*base : nullptr);
  if (!parsed) return noMatch;
  url::Url& u = parsed.value();
  // The eight values, in the same order as the components: absent host, port, query and fragment
  // all become "".
  values = {std::move(u.scheme),
            std::move(u.username),
            std::move(u.password),
            u.host.value_or(std::string()),
            u.port ? std::to_string(*u.port) : std::string(),
            u.serialize_path(),
            u.query.value_or(std::string()),
            u.fragment.value_or(std::string())};
  if (!baseURL && text.size() <= kCacheableLength) {
    last.url = text;
    // This is a copy, because values is moved into the return value next.
    last.values = values;
  }
  return ComponentValues(std::move(values));
}

}  // namespace

// URL Pattern Standard: the test(input, baseURL) method: match, without the result.
Result<bool> UrlPattern::test(const UrlPatternInput& input,
                              std::optional<std::string_view> baseURL) const {
  auto values = input_values(input, baseURL);
  if (!values) return values.error();
  // An input that does not parse gives false, while an input error still propagates.
  if (!values.value()) return false;
  // Every one of the eight components must match; the loop stops at the first that fails.
  for (std::size_t i = 0; i < kUrlComponentCount; ++i)
    if (!compiled_->components[i]->match((*values.value())[i], nullptr)) return false;
  return true;
}

// URL Pattern Standard: the exec(input, baseURL) method: match, then create a component
// match result for each component.
Result<std::optional<UrlPatternResult>> UrlPattern::exec(
    const UrlPatternInput& input, std::optional<std::string_view> baseURL) const {
  auto values = input_values(input, baseURL);
  if (!values) return values.error();
  if (!values.value()) return std::optional<UrlPatternResult>();
  UrlPatternResult result;
  result.inputs.push_back(input);
  // The result records the input and, if one was given, the base URL string.
  if (baseURL) result.inputs.emplace_back(std::string(*baseURL));
  std::vector<std::optional<std::string>> groups;
  for (std::size_t i = 0; i < kUrlComponentCount; ++i) {
    const Component& component = *compiled_->components[i];
    std::string& value = (*values.value())[i];
    // The same groups vector is passed to match for each component. Group names are paired with it
    // by index, and a name with no matching entry gets nullopt.
    if (!component.match(value, &groups)) return std::optional<UrlPatternResult>();
    UrlPatternComponentResult& out = result.components[i];
    const auto& names = component.group_names();
    for (std::size_t g = 0; g < names.size(); ++g)
      out.groups.emplace_back(names[g], g < groups.size() ? groups[g] : std::nullopt);
    // Once its groups are read, the matched value is moved into the result.
    out.input = std::move(value);
  }
  return std::optional<UrlPatternResult>(std::move(result));
}

// Returns the compiled pattern text of one component.
const std::string& UrlPattern::component(UrlComponent c) const {
  return (*compiled_)[c].pattern_string();
}

// True if any of the eight components contains a regular-expression group.
bool UrlPattern::has_regexp_groups() const {
  for (const auto& c : compiled_->components)
    if (c->has_regexp_groups()) return true;
  return false;
}

bool UrlPattern::matches(std::string_view url) const {
  // This is test with no base URL. An error and a non-match both come out as false.
  auto r = test(UrlPatternInput(std::string(url)));
  return r.ok() && r.value();
}

// Returns the constructor string, the caller's sourceText, or the text create built from the init.
const std::string& UrlPattern::source() const {
  return compiled_->source;
}

}  // namespace deskshell
