/*
 * Parses and prints semantic version strings of the form major.minor.patch, with an optional
 * -pre-release part and an optional +build part. parse_semantic_version cuts off the build text at
 * the first '+', then the pre-release at the first '-' in what remains, checks each with
 * valid_identifiers, and reads the three numbers with parse_number. to_string joins the parts back
 * with the same separators.
 */
#include "deskshell/semver.hpp"

#include <limits>

namespace deskshell {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part: digits, no leading zero unless it is "0".
bool parse_number(std::string_view s, std::uint64_t& out) {
  // "0" is accepted, while "01" and "" are rejected.
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  out = 0;
  for (char c : s) {
    if (!is_digit(c)) return false;
    std::uint64_t digit = std::uint64_t(c - '0');
    // Checked before multiplying. 18446744073709551615 parses, but 18446744073709551616 fails
    // because 1844674407370955161 exceeds (max - 6) / 10 = 1844674407370955160.
    if (out > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    out = out * 10 + digit;
  }
  return true;
}

// Dot-separated identifiers; pre-release numeric identifiers must not have
// leading zeros, build identifiers may.
bool valid_identifiers(std::string_view s, bool numericRule) {
  if (s.empty()) return false;
  size_t start = 0;
  // Each pass takes the text up to the next dot. "a..b" and a leading or trailing dot yield an
  // empty identifier and fail, because "a." leaves substr(2), which is empty.
  while (start <= s.size()) {
    size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (id.empty()) return false;
    bool numeric = true;
    for (char c : id) {
      if (!is_ident_char(c)) return false;
      numeric = numeric && is_digit(c);
    }
    // "01" is rejected in a pre-release but allowed in build metadata.
    if (numericRule && numeric && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

std::string SemanticVersion::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!preRelease.empty()) out += "-" + preRelease;
  if (!build.empty()) out += "+" + build;
  return out;
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto fail = [&] { return make_error("invalid semantic version: " + std::string(text)); };
  SemanticVersion v;
  std::string_view rest = text;
  // Build is split off first because it may contain '-': "1.0.0+a-b" keeps "a-b" as the build. The
  // pre-release then starts at the first '-', so "1.0.0-rc-1" keeps "rc-1".
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return fail();
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.preRelease = std::string(rest.substr(dash + 1));
    if (!valid_identifiers(v.preRelease, true)) return fail();
    rest = rest.substr(0, dash);
  }
  auto d1 = rest.find('.');
  if (d1 == std::string_view::npos) return fail();
  auto d2 = rest.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return fail();
  if (!parse_number(rest.substr(0, d1), v.major) ||
      !parse_number(rest.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(rest.substr(d2 + 1), v.patch))
    return fail();
  return v;
}

}  // namespace deskshell
