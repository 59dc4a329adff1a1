// The shell's page scripts are JavaScript files compiled in as text; the few
// per-run values are filled into placeholders here.
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "shell_impl.hpp"

namespace deskshell::scripts {
extern const std::string_view bootstrap;
extern const std::string_view bridge;
extern const std::string_view metadata;
extern const std::string_view core;
extern const std::string_view events;
extern const std::string_view print;
}  // namespace deskshell::scripts

namespace deskshell::gtk {
namespace {

std::string replace_once(std::string_view text, std::string_view placeholder,
                         std::string_view value) {
  std::string out(text);
  auto pos = out.find(placeholder);
  if (pos != std::string::npos) out.replace(pos, placeholder.size(), value);
  return out;
}

}  // namespace

std::string bootstrap_script() {
  return std::string(scripts::bootstrap);
}

std::string bridge_script(const std::string& key) {
  // The key is hex, so it needs no escaping inside the string literal.
  return replace_once(scripts::bridge, "__DESKSHELL_BRIDGE_KEY__", key);
}

std::string metadata_script(const std::string& windowLabel, const std::string& webViewLabel) {
  std::string text = replace_once(scripts::metadata, "__DESKSHELL_WINDOW_LABEL__",
                                  nlohmann::json(windowLabel).dump());
  return replace_once(text, "__DESKSHELL_WEBVIEW_LABEL__", nlohmann::json(webViewLabel).dump());
}

std::string core_script() {
  return std::string(scripts::core);
}
std::string events_script() {
  return std::string(scripts::events);
}
std::string print_script() {
  return std::string(scripts::print);
}

Result<std::string> new_bridge_key() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(std::string("no random bytes for the bridge key: ") + std::strerror(errno));
    }
    got += std::size_t(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

}  // namespace deskshell::gtk
