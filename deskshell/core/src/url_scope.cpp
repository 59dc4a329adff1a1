#include "deskshell/url_scope.hpp"

#include <string>

#include "deskshell/glob.hpp"
#include "deskshell/url_text.hpp"

namespace deskshell {
namespace {

bool entry_matches(const nlohmann::json& entry, std::string_view url) {
  if (!entry.is_object()) return false;
  auto it = entry.find("url");
  if (it == entry.end() || !it->is_string()) return false;
  auto glob = Glob::compile(it->get_ref<const std::string&>());
  return glob && glob->matches(url);
}

bool default_scheme(std::string_view url) {
  std::string scheme;
  for (char c : url_scheme(url)) scheme += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace

Result<void> check_url_scope(std::string_view url, const Scopes& scopes) {
  const std::string refused = "URL not allowed by the opener scope: " + std::string(url);
  if (url_scheme(url).empty()) return make_error("not an absolute URL: " + std::string(url));
  bool anyAllow = false;
  bool allowed = false;
  for (const ScopeRecord* record : scopes) {
    if (!record) continue;
    for (const auto& deny : record->deny)
      if (entry_matches(deny, url)) return make_error(refused);
    for (const auto& allow : record->allow) {
      anyAllow = true;
      allowed = allowed || entry_matches(allow, url);
    }
  }
  if (anyAllow ? allowed : default_scheme(url)) return {};
  return make_error(refused);
}

}  // namespace deskshell
