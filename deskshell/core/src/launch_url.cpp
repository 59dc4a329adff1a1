#include "deskshell/launch_url.hpp"

#include <cctype>
#include <optional>

#include "deskshell/percent_decode.hpp"
#include "deskshell/url.hpp"
#include "deskshell/url_scope.hpp"
#include "deskshell/url_text.hpp"

namespace deskshell {
namespace {

bool kept_mail_field(std::string_view name) {
  std::string lower;
  for (char c : percent_decode(name)) lower += char(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view kept : {"to", "cc", "bcc", "subject", "body"})
    if (lower == kept) return true;
  return false;
}

// The mailto: fields a mail program may act on without surprising the user:
// addresses, subject and text, never attachments or extra headers.
std::optional<std::string> kept_mail_fields(std::string_view query) {
  std::string out;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (field.empty() || !kept_mail_field(field.substr(0, field.find('=')))) continue;
    if (!out.empty()) out += '&';
    out += field;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

Result<std::string> url_to_launch(std::string_view input) {
  for (unsigned char c : input) {
    if (c <= 0x20 || c == 0x7f)
      return make_error("URL refused: it holds whitespace or control characters");
    if (c == '\\') return make_error("URL refused: it holds a backslash");
  }
  auto parsed = url::parse(input);
  if (!parsed) return make_error("not an absolute URL: " + std::string(input));
  url::Url& u = parsed.value();
  if (u.includes_credentials()) return make_error("URL refused: it holds a user name or password");
  if (u.scheme == "mailto" && u.query) u.query = kept_mail_fields(*u.query);
  return u.href();
}

Result<std::string> checked_url_to_launch(const Scopes& scopes, std::string_view input) {
  // mailto: and tel: have no authority; only demand a scheme of them.
  if (url_scheme(input).empty()) return make_error("not an absolute URL: " + std::string(input));
  auto url = url_to_launch(input);
  if (!url) return url.error();
  // Deny by default: only URLs an admitting grant's scope allows are opened.
  auto allowed = url_scope_allows(scopes, *url);
  if (!allowed) return allowed.error();
  if (!*allowed) return make_error("URL not allowed by the opener scope: " + *url);
  return url;
}

std::string launch_rate_refusal_text() {
  return "too many links opened: a page may open " + std::to_string(kLaunchBurst) +
         " at once and then one a second; try again later";
}

}  // namespace deskshell
