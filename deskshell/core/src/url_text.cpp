#include "deskshell/url_text.hpp"

#include <cctype>

namespace deskshell {
namespace {

// ASCII-only folding that does not depend on the locale.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

struct Authority {
  std::string_view host;
  std::string_view port;
  bool present = false;
};

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool valid_scheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  return true;
}

Authority authority_of(std::string_view url) {
  std::string_view scheme = url_scheme(url);
  if (scheme.empty()) return {};
  std::string_view rest = url.substr(scheme.size() + 1);
  if (rest.substr(0, 2) != "//") return {};
  rest.remove_prefix(2);
  std::string_view auth = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = auth.rfind('@'); at != std::string_view::npos) auth.remove_prefix(at + 1);
  Authority out;
  out.present = true;
  if (!auth.empty() && auth.front() == '[') {  // IPv6 literal
    auto close = auth.find(']');
    if (close == std::string_view::npos) return {};
    out.host = auth.substr(0, close + 1);
    std::string_view tail = auth.substr(close + 1);
    if (!tail.empty()) {
      if (tail.front() != ':') return {};
      out.port = tail.substr(1);
    }
    return out;
  }
  // Without brackets, the last colon splits host from port; with no colon, substr(0, npos) keeps
  // the whole authority as the host.
  auto colon = auth.rfind(':');
  out.host = auth.substr(0, colon);
  if (colon != std::string_view::npos) out.port = auth.substr(colon + 1);
  return out;
}

}  // namespace

std::string_view url_scheme(std::string_view url) noexcept {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view s = url.substr(0, colon);
  return valid_scheme(s) ? s : std::string_view{};
}

std::string url_origin(std::string_view url) {
  Authority a = authority_of(url);
  if (!a.present || a.host.empty()) return {};
  std::string out;
  for (char c : url_scheme(url)) out += lower(c);
  out += "://";
  for (char c : a.host) out += lower(c);
  if (!a.port.empty()) {
    out += ':';
    out += a.port;
  }
  return out;
}

Result<void> check_absolute_url(std::string_view url) {
  Authority a = authority_of(url);
  if (!a.present) return make_error("not an absolute URL: " + std::string(url));
  if (a.host.empty()) return make_error("URL has no host: " + std::string(url));
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20)
      return make_error("URL contains white space or controls");
  if (!a.port.empty()) {
    // The five-digit cap keeps the accumulated value at most 99999, so it cannot overflow. "70000"
    // passes the cap but fails the 65535 check below, and leading zeros such as "00080" are
    // accepted.
    if (a.port.size() > 5) return make_error("URL port out of range: " + std::string(url));
    unsigned value = 0;
    for (char c : a.port) {
      if (c < '0' || c > '9') return make_error("URL port is not a number: " + std::string(url));
      value = value * 10 + unsigned(c - '0');
    }
    if (value > 65535) return make_error("URL port out of range: " + std::string(url));
  }
  return {};
}

}  // namespace deskshell
