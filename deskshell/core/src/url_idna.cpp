#include "url_idna.hpp"

#include <idn2.h>

#include <cstdint>
#include <memory>

#include "codepoints.hpp"

namespace deskshell::url_idna {
namespace {

constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700,
                        kInitialBias = 72, kInitialN = 128;

std::uint32_t adapt(std::uint32_t delta, std::uint32_t numPoints, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / numPoints;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char digit_char(std::uint32_t d) {
  return char(d < 26 ? 'a' + d : '0' + (d - 26));
}

// UTS #46 maps these to U+002E before it splits a domain into labels.
bool is_label_separator(char32_t c) {
  return c == '.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61;
}

bool is_ascii(std::u32string_view s) {
  for (char32_t c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string ascii_lower(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) out.push_back(char(codepoints::ascii_lower(c)));
  return out;
}

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};

// UTS #46 processing of one label by libidn2: non-transitional mapping, NFC,
// validity, and the bidi and joiner rules. libidn2 always checks hyphens and
// DNS lengths, and takes validity from IDNA2008, which refuses symbols and
// punctuation UTS #46 allows; label_with_stand_ins works around the first and
// the last.
int idn2_label(const std::string& utf8, std::string& out) {
  char* raw = nullptr;
  const int rc =
      idn2_to_ascii_8z(utf8.c_str(), &raw, IDN2_NONTRANSITIONAL | IDN2_NO_ALABEL_ROUNDTRIP);
  std::unique_ptr<char, Idn2Free> owned(raw);
  if (rc == IDN2_OK) out = raw;
  return rc;
}

// Stand-ins with the same standing under the bidi rules: '+' (class ES, valid
// without the STD3 rules) for '-', whose position libidn2 checks, and U+02B9
// (class ON, valid in IDNA2008) for a UTS #46-only symbol.
constexpr char32_t kHyphenStandIn = '+';
constexpr char32_t kSymbolStandIn = 0x2B9;

// Runs libidn2 on the label with the stand-ins in place, then puts the
// originals back into the result and encodes it again.
std::optional<std::string> label_with_stand_ins(std::u32string label) {
  std::u32string symbols;  // the replaced symbols, in order
  for (char32_t c : label)
    if (c == kHyphenStandIn || c == kSymbolStandIn) return std::nullopt;
  for (char32_t& c : label) {
    if (c == '-') {
      c = kHyphenStandIn;
    } else if (is_nv8_symbol(c)) {
      symbols.push_back(c);
      c = kSymbolStandIn;
    }
  }
  std::string converted;
  if (idn2_label(codepoints::encode_utf8(label), converted) != IDN2_OK) return std::nullopt;
  std::size_t nextSymbol = 0;
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = converted.find('.', start);
    std::string part = converted.substr(start, dot == std::string::npos ? dot : dot - start);
    if (part.size() >= 4 && part.compare(0, 4, "xn--") == 0) {
      auto decoded = punycode_decode(std::string_view(part).substr(4));
      if (!decoded) return std::nullopt;
      for (char32_t& c : *decoded) {
        if (c == kHyphenStandIn) {
          c = '-';
        } else if (c == kSymbolStandIn) {
          if (nextSymbol == symbols.size()) return std::nullopt;
          c = symbols[nextSymbol++];
        }
      }
      auto encoded = punycode_encode(*decoded);
      if (!encoded) return std::nullopt;
      part = "xn--" + *encoded;
    } else {
      for (char& c : part)
        if (c == char(kHyphenStandIn)) c = '-';
    }
    out += part;
    if (dot == std::string::npos) break;
    out.push_back('.');
    start = dot + 1;
  }
  if (nextSymbol != symbols.size()) return std::nullopt;
  return out;
}

std::optional<std::string> label_to_ascii(std::u32string label) {
  if (is_ascii(label)) {
    std::string text = ascii_lower(label);
    // A Punycode label among non-ASCII ones must decode to a valid label.
    if (text.size() >= 4 && text.compare(0, 4, "xn--") == 0) {
      std::string checked;
      if (idn2_label(text, checked) != IDN2_OK) return std::nullopt;
    }
    return text;
  }
  for (char32_t& c : label) {
    if (c == 0) return std::nullopt;  // would end the C string early
    // Since Unicode 15.1 UTS #46 maps capital sharp s to U+00DF; libidn2's
    // tables are older and map it to "ss".
    if (c == 0x1E9E) c = 0xDF;
  }
  std::string out;
  const int rc = idn2_label(codepoints::encode_utf8(label), out);
  if (rc == IDN2_OK) return out;
  if (rc == IDN2_2HYPHEN || rc == IDN2_HYPHEN_STARTEND || rc == IDN2_DISALLOWED)
    return label_with_stand_ins(std::move(label));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view input) {
  std::string out;
  for (char32_t c : input)
    if (c < 0x80) out.push_back(char(c));
  const std::uint32_t basic = std::uint32_t(out.size());
  std::uint32_t handled = basic;
  if (basic > 0) out.push_back('-');
  std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  while (handled < input.size()) {
    std::uint32_t m = 0x110000;
    for (char32_t c : input)
      if (c >= n && c < m) m = c;
    if ((m - n) > (UINT32_MAX - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      std::uint32_t q = delta;
      for (std::uint32_t k = kBase;; k += kBase) {
        std::uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
        if (q < t) break;
        out.push_back(digit_char(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      out.push_back(digit_char(q));
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

std::optional<std::u32string> punycode_decode(std::string_view input) {
  std::u32string out;
  std::size_t b = input.rfind('-');
  std::size_t in = 0;
  if (b != std::string_view::npos) {
    for (std::size_t j = 0; j < b; ++j) {
      if (static_cast<unsigned char>(input[j]) >= 0x80) return std::nullopt;
      out.push_back(char32_t(input[j]));
    }
    in = b + 1;
  }
  std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  while (in < input.size()) {
    std::uint32_t oldi = i, w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= input.size()) return std::nullopt;
      char c = input[in++];
      std::uint32_t digit;
      if (c >= '0' && c <= '9')
        digit = std::uint32_t(c - '0' + 26);
      else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        digit = std::uint32_t((c | 0x20) - 'a');
      else
        return std::nullopt;
      if (digit > (UINT32_MAX - i) / w) return std::nullopt;
      i += digit * w;
      std::uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
      if (digit < t) break;
      if (w > UINT32_MAX / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    std::uint32_t count = std::uint32_t(out.size()) + 1;
    bias = adapt(i - oldi, count, oldi == 0);
    if (i / count > 0x10FFFF - n) return std::nullopt;
    n += i / count;
    i %= count;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + i, char32_t(n));
    ++i;
  }
  return out;
}

std::optional<std::string> domain_to_ascii(std::u32string_view domain) {
  // An ASCII domain is only lower-cased: the URL standard leaves its labels,
  // "xn--" ones included, unchecked.
  if (is_ascii(domain)) {
    std::string out = ascii_lower(domain);
    if (out.empty()) return std::nullopt;
    return out;
  }
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < domain.size() && !is_label_separator(domain[end])) ++end;
    auto label = label_to_ascii(std::u32string(domain.substr(start, end - start)));
    if (!label) return std::nullopt;
    out += *label;
    if (end == domain.size()) break;
    out.push_back('.');
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace deskshell::url_idna
