#pragma once
// A WHATWG URL parser: the URL record, the basic URL parser (with the state
// overrides the URL-pattern engine canonicalizes through), host parsing
// (domains, IPv4, IPv6, opaque hosts) and the serializations of the parts.
// Page-controlled input: iterative, linear in the input, no recursion.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deskshell/result.hpp"

namespace deskshell::url {

enum class ParseState {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialized; "" is the empty host
  std::optional<std::uint16_t> port;
  bool hasOpaquePath = false;
  std::vector<std::string> path;  // one element holding the opaque path if hasOpaquePath
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  bool includes_credentials() const { return !username.empty() || !password.empty(); }
  std::string serialize_path() const;  // the URL path serializer
  std::string href() const;
};

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The basic URL parser without a state override.
Result<Url> parse(std::string_view input, const Url* base = nullptr);

// The basic URL parser with `url` and a state override: updates `url` in
// place. Fails (leaving `url` in an unspecified state) where the parser
// returns failure.
Result<void> parse_into(std::string_view input, Url& url, ParseState stateOverride);

// The host parser; returns the serialized host.
Result<std::string> parse_host(std::string_view input, bool isOpaque);

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };
void percent_encode_append(std::string& out, char32_t codePoint, EncodeSet set);
std::string percent_encode(std::string_view utf8, EncodeSet set);

}  // namespace deskshell::url
