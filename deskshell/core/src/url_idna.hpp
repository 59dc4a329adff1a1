#pragma once
// Host names to their ASCII form: the part of UTS #46 processing that the
// URL parser needs, without an external IDNA library. Covered: ASCII
// lower-casing, the label separators U+3002 / U+FF0E / U+FF61, ignored
// code points, single-code-point case and width mappings of the common
// scripts, Punycode (RFC 3492) encoding of non-ASCII labels and validation
// of "xn--" labels. Not covered: multi-code-point mappings, NFC composition,
// the bidi and joiner rules and the full disallowed set.
#include <optional>
#include <string>
#include <string_view>

namespace deskshell::url_idna {

char32_t map_code_point(char32_t c);

std::optional<std::string> punycode_encode(std::u32string_view label);
std::optional<std::u32string> punycode_decode(std::string_view ascii);

// UTS #46 ToASCII with CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength
// off; nullopt on failure.
std::optional<std::string> domain_to_ascii(std::u32string_view domain);

}  // namespace deskshell::url_idna
