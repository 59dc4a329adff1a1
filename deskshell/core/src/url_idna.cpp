#include "url_idna.hpp"

#include <cstdint>
#include <vector>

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

bool ignored(char32_t c) {
  return c == 0xAD || c == 0x34F || (c >= 0x180B && c <= 0x180D) || c == 0x200B || c == 0x2060 ||
         c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool disallowed(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFD ||
         (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF) || c > 0x10FFFF;
}

bool is_label_separator(char32_t c) {
  return c == '.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61;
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
  // Map, then split into labels.
  std::u32string mapped;
  mapped.reserve(domain.size());
  for (char32_t c : domain) {
    if (ignored(c)) continue;
    if (is_label_separator(c)) {
      mapped.push_back('.');
      continue;
    }
    if (c < 0x80) {
      mapped.push_back(codepoints::ascii_lower(c));
      continue;
    }
    if (disallowed(c)) return std::nullopt;
    char32_t m = map_code_point(c);
    mapped.push_back(m < 0x80 ? codepoints::ascii_lower(m) : m);
  }
  std::string out;
  out.reserve(mapped.size());
  std::size_t start = 0;
  while (true) {
    std::size_t dot = mapped.find(U'.', start);
    std::u32string_view label = std::u32string_view(mapped).substr(
        start, dot == std::u32string::npos ? std::u32string::npos : dot - start);
    bool ascii = true;
    for (char32_t c : label) ascii = ascii && c < 0x80;
    if (ascii) {
      std::string text = codepoints::encode_utf8(label);
      if (text.size() >= 4 && text.compare(0, 4, "xn--") == 0) {
        // An encoded label must decode to something that needed encoding.
        auto decoded = punycode_decode(std::string_view(text).substr(4));
        if (!decoded || decoded->empty()) return std::nullopt;
        bool anyNonAscii = false;
        for (char32_t c : *decoded) {
          if (disallowed(c)) return std::nullopt;
          anyNonAscii = anyNonAscii || c >= 0x80;
        }
        if (!anyNonAscii) return std::nullopt;
      }
      out += text;
    } else {
      auto encoded = punycode_encode(label);
      if (!encoded) return std::nullopt;
      out += "xn--";
      out += *encoded;
    }
    if (dot == std::u32string::npos) break;
    out.push_back('.');
    start = dot + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace deskshell::url_idna
