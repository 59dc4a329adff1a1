#pragma once
// Host names to their ASCII form (the URL standard's domain to ASCII): UTS #46
// non-transitional processing by libidn2 (mapping, NFC, validity, the bidi
// and joiner rules, Punycode), with the URL standard's settings where
// libidn2 is stricter: CheckHyphens off and the symbols UTS #46 allows are
// emulated with stand-ins; VerifyDnsLength cannot be turned off, so a
// non-ASCII label longer than 63 octets once encoded fails (see the known
// failures of tests/unit/url_conformance_test.cpp).
#include <optional>
#include <string>
#include <string_view>

namespace deskshell::url_idna {

// Symbols and punctuation that UTS #46 keeps valid and IDNA2008 refuses
// (generated table, see gen/url_idna_symbol_table.py).
bool is_nv8_symbol(char32_t c);

std::optional<std::string> punycode_encode(std::u32string_view label);
std::optional<std::u32string> punycode_decode(std::string_view ascii);

// Domain to ASCII with CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength
// off, CheckBidi and CheckJoiners on; nullopt on failure.
std::optional<std::string> domain_to_ascii(std::u32string_view domain);

}  // namespace deskshell::url_idna
