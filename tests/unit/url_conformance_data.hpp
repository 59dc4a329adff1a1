#pragma once
// Shared by the URL and URL Pattern conformance tests: reading the
// web-platform-tests JSON data.
#include <string>

namespace url_conformance {

// nlohmann rejects lone UTF-16 surrogates, which the data uses on purpose;
// a browser turns each into U+FFFD before a URL or a pattern sees it.
inline std::string replace_lone_surrogates(const std::string& text) {
  auto hex4 = [&](std::size_t at, unsigned& v) {
    if (at + 4 > text.size()) return false;
    v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      char c = text[at + k];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= unsigned(c - '0');
      else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        v |= unsigned((c | 0x20) - 'a' + 10);
      else
        return false;
    }
    return true;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    unsigned v = 0, low = 0;
    if (text[i + 1] == 'u' && hex4(i + 2, v) && v >= 0xD800 && v <= 0xDFFF) {
      bool paired = v <= 0xDBFF && i + 11 < text.size() + 0 && text[i + 6] == '\\' &&
                    text[i + 7] == 'u' && hex4(i + 8, low) && low >= 0xDC00 && low <= 0xDFFF;
      if (paired) {
        out.append(text, i, 12);
        i += 11;
      } else {
        out += "\\uFFFD";
        i += 5;
      }
      continue;
    }
    out.push_back(text[i]);
    out.push_back(text[i + 1]);  // keep any other escape, including "\\\\", intact
    ++i;
  }
  return out;
}

}  // namespace url_conformance
