// Runs the web-platform-tests URL data in tests/conformance/url/ against our
// URL parser, the way wpt's url-constructor, toascii, IdnaTestV2 and
// percent-encoding tests drive a browser's URL class. Every entry runs; the
// test fails on a failure that is not on the known-failure lists below and on
// a listed entry that passes (so the lists stay exact). Pass counts are
// printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deskshell/url.hpp>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "url_conformance_data.hpp"

using deskshell::url::Url;
using nlohmann::json;

namespace {

// Entries that share a reason are grouped; each key is the exact entry.
struct KnownFailures {
  // One explanation shared by every key in the group; judge keeps it per key to spot duplicates
  // but reports only the keys.
  const char* reason;
  // Exact keys, compared byte for byte with the keys each test builds, so a composed letter and
  // the same letter written with a combining mark are different keys.
  std::vector<std::string> keys;
};

// urltestdata.json, keyed by "<input> against <base>" ("<input>" alone when
// the entry has no base). Empty: every entry passes.
const std::vector<KnownFailures> kUrlTestDataFailures = {};

// toascii.json and IdnaTestV2.json, keyed by the input (lone surrogates read
// as U+FFFD). Host names go through libidn2 (deskshell/core/src/url_idna.cpp);
// these are its limits that the stand-ins there cannot reach.
const char* const kLength =
    "libidn2 always verifies DNS lengths (VerifyDnsLength cannot be turned off): a non-ASCII "
    "label longer than 63 octets once encoded fails";
// Reason for host names that libidn2 refuses although the data expects them to map or pass.
const char* const kDisallowed =
    "libidn2 2.3.3 refuses a code point that UTS #46 in the data's Unicode version maps, ignores "
    "or allows: its tables are of an older Unicode version and take validity from IDNA2008 (the "
    "symbol stand-in covers single symbols, not those NFC composes or newer statuses)";
// Reason for a code point that libidn2's tables do not know.
const char* const kUnassigned = "unassigned in libidn2's Unicode version, assigned in the data's";
// Reason for labels whose hyphen placement libidn2 rejects, with no way to accept them here.
const char* const kHyphen =
    "a label whose hyphen check libidn2 fails and which the hyphen stand-in cannot rescue (it "
    "also carries a code point libidn2 refuses, or the stand-in changes the bidi outcome)";
const char* const kEmpty =
    "the empty input cannot be a host: \"https:///x\" reads \"x\" as the host (wpt skips "
    "this entry for the same reason)";

// Known failures for toascii.json, keyed by the input after lone surrogates are replaced by
// U+FFFD.
const std::vector<KnownFailures> kToAsciiFailures = {
    {kLength, {"x01234567890123456789012345678901234567890123456789012345678901†"}},
    {kDisallowed, {"look\u180Eout.net", "look\u206Bout.net", "Ӏ.com", "㛼.com", "Ↄ.com"}},
};

// Known failures for IdnaTestV2.json; most are inputs whose labels grow past the DNS length limits
// once encoded, or that hold code points libidn2 refuses.
const std::vector<KnownFailures> kIdnaTestV2Failures = {
    {kLength,
     {"1234567890ä1234567890123456789012345678901234567890123456",
      "1234567890a\u03081234567890123456789012345678901234567890123456",
      "1234567890A\u03081234567890123456789012345678901234567890123456",
      "1234567890Ä1234567890123456789012345678901234567890123456",
      "1."
      "assbcssssssssdσσssssssssssssssssessssssssssssssssssssxssssssssssssssssssssysssssssssssssssŝs"
      "sz",
      "1."
      "assbcssssssssdσσssssssssssssssssessssssssssssssssssssxssssssssssssssssssssyssssssssssssssss"
      "\u0302ssz",
      "1."
      "ASSBCSSSSSSSSDΣΣSSSSSSSSSSSSSSSSESSSSSSSSSSSSSSSSSSSSXSSSSSSSSSSSSSSSSSSSSYSSSSSSSSSSSSSSSS"
      "\u0302SSZ",
      "1."
      "ASSBCSSSSSSSSDΣΣSSSSSSSSSSSSSSSSESSSSSSSSSSSSSSSSSSSSXSSSSSSSSSSSSSSSSSSSSYSSSSSSSSSSSSSSSŜS"
      "SZ",
      "1."
      "Assbcssssssssdσσssssssssssssssssessssssssssssssssssssxssssssssssssssssssssysssssssssssssssŝs"
      "sz",
      "1."
      "Assbcssssssssdσσssssssssssssssssessssssssssssssssssssxssssssssssssssssssssyssssssssssssssss"
      "\u0302ssz",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890ä1234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "12345678901234567890123456789012345678901234567890123456789a",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890a\u03081234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "12345678901234567890123456789012345678901234567890123456789a",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890A\u03081234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "12345678901234567890123456789012345678901234567890123456789A",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890Ä1234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "12345678901234567890123456789012345678901234567890123456789A",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890ä1234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "12345678901234567890123456789012345678901234567890123456789a.",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890a\u03081234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "12345678901234567890123456789012345678901234567890123456789a.",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890A\u03081234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "12345678901234567890123456789012345678901234567890123456789A.",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890Ä1234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "12345678901234567890123456789012345678901234567890123456789A.",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890ä1234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "123456789012345678901234567890123456789012345678901234567890b",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890a\u03081234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "123456789012345678901234567890123456789012345678901234567890b",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890A\u03081234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "123456789012345678901234567890123456789012345678901234567890B",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890Ä1234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "123456789012345678901234567890123456789012345678901234567890B",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890A\u03081234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "12345678901234567890123456789012345678901234567890123456789a",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890Ä1234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "12345678901234567890123456789012345678901234567890123456789a",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890A\u03081234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "12345678901234567890123456789012345678901234567890123456789a.",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890Ä1234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "12345678901234567890123456789012345678901234567890123456789a.",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890A\u03081234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "123456789012345678901234567890123456789012345678901234567890b",
      "123456789012345678901234567890123456789012345678901234567890123."
      "1234567890Ä1234567890123456789012345678901234567890123456."
      "123456789012345678901234567890123456789012345678901234567890123."
      "123456789012345678901234567890123456789012345678901234567890b"}},
    {kDisallowed,
     {"᧚",
      "陋㛼当𤎫竮䗗",
      "=\u0338ᢙ>\u0338.솣-ᡴႠ",
      "≠ᢙ≯.솣-ᡴႠ",
      "𞤷.𐮐𞢁𐹠ؤ",
      "𞤷.𐮐𞢁𐹠و\u0654",
      "𞤕.𐮐𞢁𐹠و\u0654",
      "𞤕.𐮐𞢁𐹠ؤ",
      "𞤥\U000E016E．ᡄႮ",
      "𞤥\U000E016E.ᡄႮ",
      "𞤃\U000E016E.ᡄႮ",
      "𞤃.ᡄႮ",
      "𞤃\U000E016E．ᡄႮ",
      "𞤥.ᡄႮ",
      "ß｡𐋳Ⴌ\u0FB8",
      "ß。𐋳Ⴌ\u0FB8",
      "ß。𐋳ⴌ\u0FB8",
      "SS。𐋳Ⴌ\u0FB8",
      "ss。𐋳ⴌ\u0FB8",
      "Ss。𐋳Ⴌ\u0FB8",
      "ss.𐋳ⴌ\u0FB8",
      "SS.𐋳Ⴌ\u0FB8",
      "Ss.𐋳Ⴌ\u0FB8",
      "ß.𐋳ⴌ\u0FB8",
      "ß｡𐋳ⴌ\u0FB8",
      "SS｡𐋳Ⴌ\u0FB8",
      "ss｡𐋳ⴌ\u0FB8",
      "Ss｡𐋳Ⴌ\u0FB8",
      "Ⴚ𐋸\U000E0104。𝟝ퟶ\u103A",
      "Ⴚ𐋸\U000E0104。5ퟶ\u103A",
      "ⴚ𐋸\U000E0104。5ퟶ\u103A",
      "ⴚ𐋸.5ퟶ\u103A",
      "Ⴚ𐋸.5ퟶ\u103A",
      "ⴚ𐋸\U000E0104。𝟝ퟶ\u103A",
      "ꡆ。Ↄ\u0FB5놮-",
      "ꡆ。Ↄ\u0FB5놮-",
      "ᡙ.≯𐋲≠",
      "ᡙ.>\u0338𐋲=\u0338",
      "Ⅎ\u17D2.=\u0338",
      "Ⅎ\u17D2.≠",
      "꧐Ӏ\u1BAA\u08F6．눵",
      "꧐Ӏ\u1BAA\u08F6．눵",
      "꧐Ӏ\u1BAA\u08F6.눵",
      "꧐Ӏ\u1BAA\u08F6.눵",
      "。。Ⴃ≯",
      "。。Ⴃ>\u0338",
      "ڹ．ᡳᅟ",
      "ڹ.ᡳᅟ",
      "SS\uAAF6ᢥ.⊶ჁႶ",
      "Ss\uAAF6ᢥ.⊶Ⴡⴖ",
      "Ⴚ.Σ",
      "Ⴚ.ς",
      "Ⴚ.σ",
      "Ⴁ畝.<\u0338",
      "Ⴁ畝.≮",
      "🕼．ﾠ",
      "🕼.ᅠ",
      "ςჅ。ݚ",
      "ΣჅ。ݚ",
      "ΣჅ.ݚ",
      "𐩗.ⴉⴕ",
      "𐩗.ႩႵ",
      "𐩗.Ⴉⴕ",
      "\U0003293120.音.ꡦ1.",
      "Ⴕ。۰≮ß\u0745",
      "Ⴕ。۰<\u0338ß\u0745",
      "Ⴕ。۰≮SS\u0745",
      "Ⴕ。۰<\u0338SS\u0745",
      "Ⴕ。۰≮Ss\u0745",
      "Ⴕ。۰<\u0338Ss\u0745",
      "Ⴕ.۰<\u0338SS\u0745",
      "Ⴕ.۰≮SS\u0745",
      "Ⴕ.۰≮Ss\u0745",
      "Ⴕ.۰<\u0338Ss\u0745",
      "\U00032B9A9ꍩ\u17D3.ss",
      "\U00032B9A9ꍩ\u17D3.SS",
      "ꗷ\U00011180.ݝ𐩒",
      "Ⴖ\u0366.",
      "ࢻ.Ⴃ\U0001E012",
      "攌\uABED.ᢖ-Ⴘ",
      "🂴Ⴋ.≮",
      "🂴Ⴋ.<\u0338",
      "84𝈻.𐋵⛧",
      "\U0001D175。9\U0001E008䬺1.",
      "ჁႱ6\u0318。ß\u1B03",
      "ჁႱ6\u0318。SS\u1B03",
      "Ⴡⴑ6\u0318。Ss\u1B03",
      "ჁႱ6\u0318.SS\u1B03",
      "Ⴡⴑ6\u0318.Ss\u1B03",
      "𐋷."}},
    {kUnassigned, {"㨛𘱎.。7\u0D01"}},
    {kHyphen, {"-𐋷\U00016F91。\U000E01AC", "\u17B4.쮇-", "\u17B4.쮇-"}},
    {kEmpty, {""}},
};

// percent-encoding.json, keyed by the input. Empty: every entry passes.
const std::vector<KnownFailures> kPercentEncodingFailures = {};

// Returns the directory that holds the url/ data files.
std::string conformance_dir() {
  // The build names the in-repository copy; the environment may point
  // elsewhere (for example at a fresh download before refreshing the copy).
  const char* fromEnv = std::getenv("CONFORMANCE_DIR");
  // A variable that is set but empty counts as unset, so the compiled-in CONFORMANCE_DIR path is
  // used.
  return fromEnv && *fromEnv ? fromEnv : CONFORMANCE_DIR;
}

// Reads one data file from the url/ subdirectory and parses it as JSON.
json load(const std::string& name) {
  const std::string path = conformance_dir() + "/url/" + name;
  std::ifstream file(path);
  if (!file) {
    // A missing file is a non-fatal failure; the empty array makes the caller's loop run zero
    // times, and its count ASSERT then stops the test.
    ADD_FAILURE() << "conformance data not found: " << path;
    return json::array();
  }
  std::stringstream text;
  text << file.rdbuf();
  // Replacement must come before json::parse, which throws on a lone UTF-16 surrogate escape.
  return json::parse(url_conformance::replace_lone_surrogates(text.str()));
}

// Checks the outcome of every entry against the known-failure list and
// prints the pass count. `outcomes` maps each key to "" (pass) or why it
// failed.
void judge(const char* name, const std::vector<std::pair<std::string, std::string>>& outcomes,
           const std::vector<KnownFailures>& known) {
  // Maps each listed key to its reason; emplace returns false for a key already present, so a key
  // listed twice, in the same group or another, fails.
  std::map<std::string, const char*> reasonOf;
  for (const auto& group : known)
    for (const auto& key : group.keys)
      EXPECT_TRUE(reasonOf.emplace(key, group.reason).second) << "listed twice: " << key;
  // seen collects the listed keys that occur in the data, for the stale-entry check at the end.
  std::set<std::string> seen;
  int passing = 0;
  // Four cases: a pass that is not listed counts; a pass that is listed fails so the list shrinks;
  // a failure that is not listed is reported with its message; a failure that is listed is
  // tolerated.
  for (const auto& [key, failure] : outcomes) {
    const bool listed = reasonOf.count(key) > 0;
    if (listed) seen.insert(key);
    if (failure.empty()) {
      ++passing;
      if (listed)
        ADD_FAILURE() << name << ": listed as a known failure but passes, remove it: " << key;
    } else if (!listed) {
      ADD_FAILURE() << name << ": " << key << "\n  " << failure;
    }
  }
  // Each listed key must occur in the data, so an entry renamed or dropped upstream shows up as a
  // failure.
  for (const auto& [key, reason] : reasonOf)
    EXPECT_TRUE(seen.count(key)) << name << ": known failure not in the data: " << key;
  // Prints, for example, "[ toascii.json ] 93/99 passing, 6 known failures", where the second
  // count includes the tolerated failures.
  std::cout << "[ " << name << " ] " << passing << "/" << outcomes.size() << " passing, "
            << reasonOf.size() << " known failures\n";
}

// The URL class's getters, as wpt reads them.
std::string protocol_of(const Url& u) {
  // Gives the scheme followed by a colon, as the protocol getter does.
  return u.scheme + ":";
}
std::string hostname_of(const Url& u) {
  // Gives the host without its port, or "" when the URL has no host.
  return u.host.value_or("");
}
std::string host_of(const Url& u) {
  // A URL without a host gives "" even if it holds a port.
  if (!u.host) return "";
  // The port is added only when set: host "h" with port 8080 gives "h:8080".
  return *u.host + (u.port ? ":" + std::to_string(*u.port) : "");
}
std::string port_of(const Url& u) {
  // Gives the port as decimal text, or "" when none is set.
  return u.port ? std::to_string(*u.port) : "";
}
std::string search_of(const Url& u) {
  // An absent query and an empty one both give "", so "?" alone yields no search text, as in the
  // getter.
  return u.query && !u.query->empty() ? "?" + *u.query : "";
}
std::string hash_of(const Url& u) {
  // Like search_of: an absent or empty fragment gives "".
  return u.fragment && !u.fragment->empty() ? "#" + *u.fragment : "";
}

// The origin serialization (tuple origins for the special schemes with a
// network host, blob: through its path, everything else opaque).
std::string origin_of(const Url& u) {
  // These five special schemes have tuple origins of the form scheme, "://", host with any port.
  const std::string& s = u.scheme;
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp")
    return s + "://" + host_of(u);
  // For blob: the serialized path is parsed as a URL again, and only an http or https inner URL
  // lends its origin, by recursion.
  if (s == "blob" && !u.path.empty()) {
    auto inner = deskshell::url::parse(u.serialize_path());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return origin_of(*inner);
  }
  // Every other URL, and a blob: URL whose path does not parse to http or https, has an opaque
  // origin, serialized as "null".
  return "null";
}

// URLSearchParams(query).toString(): application/x-www-form-urlencoded
// parse, then serialize.
std::string search_params_of(const Url& u) {
  // A missing query is read as empty and yields "".
  const std::string query = u.query.value_or("");
  // Undoes form encoding: '+' becomes a space and a valid %XX becomes one byte; a '%' without two
  // hex digits after it is kept as it is.
  auto decode = [](std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
      auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
      };
      if (in[i] == '+') {
        out.push_back(' ');
      } else if (in[i] == '%' && i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
        // The two hex digits form one byte: "%3D" gives 3*16 + 13 = 61, which is '='.
        out.push_back(char(hex(in[i + 1]) * 16 + hex(in[i + 2])));
        i += 2;
      } else {
        out.push_back(in[i]);
      }
    }
    return out;
  };
  // Re-encodes for output: ASCII letters, digits and *-._ stay as they are, a space becomes '+',
  // and every other byte becomes %XX in uppercase hex.
  auto encode = [](const std::string& in) {
    std::string out;
    static const char* hexDigits = "0123456789ABCDEF";
    for (unsigned char c : in) {
      if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
        out.push_back(char(c));
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out.push_back('%');
        // High nibble then low nibble: '/' (0x2F) becomes "%2F".
        out.push_back(hexDigits[c >> 4]);
        out.push_back(hexDigits[c & 0xF]);
      }
    }
    return out;
  };
  std::string out;
  std::size_t start = 0;
  // The loop uses <= so the segment after the last '&' is handled too; start then moves past the
  // end and the loop stops.
  while (start <= query.size()) {
    std::size_t amp = query.find('&', start);
    if (amp == std::string::npos) amp = query.size();
    std::string_view pair = std::string_view(query).substr(start, amp - start);
    // Empty segments such as the one in "a&&b" are skipped, not turned into "=".
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      std::string name = decode(pair.substr(0, eq));
      // A name with no '=' gets an empty value: "a+b=%41&c" serializes as "a+b=A&c=".
      std::string value = eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1));
      if (!out.empty()) out.push_back('&');
      out += encode(name) + "=" + encode(value);
    }
    start = amp + 1;
  }
  return out;
}

// new URL(input, base): parses the base first; a base that fails fails the
// whole call.
deskshell::Result<Url> construct(const std::string& input, const std::optional<std::string>& base) {
  // new URL(input, base): the base is parsed first, and if it fails the whole call fails.
  if (!base) return deskshell::url::parse(input);
  auto parsedBase = deskshell::url::parse(*base);
  // The base's error becomes the result, so a data entry with a bad base and "failure": true
  // counts as passing.
  if (!parsedBase) return parsedBase.error();
  return deskshell::url::parse(input, &*parsedBase);
}

// Runs one urltestdata entry; returns "" on a pass, otherwise every mismatch found.
std::string run_url_entry(const json& entry) {
  const std::string input = entry["input"].get<std::string>();
  std::optional<std::string> base;
  // base can be null in the data; only a string is taken as a base.
  if (entry["base"].is_string()) base = entry["base"].get<std::string>();
  auto url = construct(input, base);
  // Entries marked "failure" pass only when construction fails; value() returns false when the key
  // is absent.
  if (entry.value("failure", false)) {
    return url ? "parsed to " + url->href() + ", expected failure" : "";
  }
  if (!url) return "failed: " + url.error().message;
  std::ostringstream why;
  // Only fields the entry carries are compared, and mismatches pile up so one entry reports every
  // wrong field at once.
  auto check = [&](const char* field, const std::string& got) {
    if (!entry.contains(field)) return;
    const std::string want = entry[field].get<std::string>();
    if (got != want) why << field << " '" << got << "', expected '" << want << "'; ";
  };
  check("href", url->href());
  check("protocol", protocol_of(*url));
  check("username", url->username);
  check("password", url->password);
  check("host", host_of(*url));
  check("hostname", hostname_of(*url));
  check("port", port_of(*url));
  check("pathname", url->serialize_path());
  check("search", search_of(*url));
  check("hash", hash_of(*url));
  check("origin", origin_of(*url));
  check("searchParams", search_params_of(*url));
  // Empty when every field present matched.
  return why.str();
}

// Host to ASCII as a page meets it: new URL("https://" + input + "/x").
std::string run_host_entry(const json& entry) {
  const std::string input = entry["input"].get<std::string>();
  auto url = deskshell::url::parse("https://" + input + "/x");
  // A null output means the host must be rejected, so any successful parse is a failure.
  if (entry["output"].is_null()) return url ? "gave host '" + hostname_of(*url) + "'" : "";
  const std::string want = entry["output"].get<std::string>();
  if (!url) return "failed: " + url.error().message + ", expected '" + want + "'";
  // The host must equal want both with and without the port, so a port read from the input fails;
  // the path must stay "/x" so nothing spilled out of the host.
  if (host_of(*url) != want || hostname_of(*url) != want || url->serialize_path() != "/x" ||
      url->href() != "https://" + want + "/x")
    return "gave " + url->href() + ", expected host '" + want + "'";
  return "";
}

// Runs a whole host data file: entries that are not objects are skipped, and each outcome is keyed
// by its raw input.
void run_host_file(const char* file, const std::vector<KnownFailures>& known) {
  const json data = load(file);
  std::vector<std::pair<std::string, std::string>> outcomes;
  for (const json& entry : data)
    if (entry.is_object())
      outcomes.emplace_back(entry["input"].get<std::string>(), run_host_entry(entry));
  // A near-empty data file must not pass quietly; the ASSERT leaves this helper before judge runs.
  ASSERT_GT(outcomes.size(), 50u);
  judge(file, outcomes, known);
}

}  // namespace

TEST(UrlConformance, UrlTestData) {
  const json data = load("urltestdata.json");
  std::vector<std::pair<std::string, std::string>> outcomes;
  for (const json& entry : data) {
    if (!entry.is_object()) continue;
    std::string key = entry["input"].get<std::string>();
    // The key matches the "<input> against <base>" form used by kUrlTestDataFailures.
    if (entry["base"].is_string()) key += " against " + entry["base"].get<std::string>();
    outcomes.emplace_back(key, run_url_entry(entry));
  }
  // Guards against missing or cut-short data, as in run_host_file.
  ASSERT_GT(outcomes.size(), 800u);
  judge("urltestdata", outcomes, kUrlTestDataFailures);
}

TEST(UrlConformance, ToAscii) {
  run_host_file("toascii.json", kToAsciiFailures);
}

TEST(UrlConformance, IdnaTestV2) {
  run_host_file("IdnaTestV2.json", kIdnaTestV2Failures);
}

// Our encoder writes UTF-8 only, so each entry counts once, by its "utf-8"
// row; the rows for legacy document encodings (big5, euc-kr, shift_jis, ...)
// do not apply and are not run. As in wpt, the query and the fragment of
// "https://doesnotmatter.invalid/?<input>#<input>" must both carry it.
TEST(UrlConformance, PercentEncoding) {
  const json data = load("percent-encoding.json");
  std::vector<std::pair<std::string, std::string>> outcomes;
  for (const json& entry : data) {
    if (!entry.is_object()) continue;
    const std::string input = entry["input"].get<std::string>();
    // Only the "utf-8" row is read.
    const std::string want = entry["output"]["utf-8"].get<std::string>();
    // The input sits in both the query and the fragment, and both must come out equal to want.
    auto url = deskshell::url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    std::string failure;
    if (!url)
      failure = "failed: " + url.error().message;
    else if (url->query.value_or("") != want || url->fragment.value_or("") != want)
      failure = "query '" + url->query.value_or("") + "', fragment '" + url->fragment.value_or("") +
                "', expected '" + want + "'";
    // An empty failure string records a pass.
    outcomes.emplace_back(input, failure);
  }
  ASSERT_GT(outcomes.size(), 5u);
  judge("percent-encoding", outcomes, kPercentEncodingFailures);
}
