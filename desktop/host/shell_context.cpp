#include "shell_context.hpp"

#include <cstdlib>

#include "zorva_context.hpp"
#include "zorva_grants.hpp"

#ifdef ZORVA_HAS_ICONS
#include "zorva_icons.hpp"
#endif

namespace zorva {
namespace {

// Without the compiled page bundle every request fails plainly, naming the
// path it asked for.
deskshell::SchemeResponse missing_asset(const deskshell::SchemeRequest& request) {
  std::string_view uri = request.uri;
  uri = uri.substr(0, uri.find_first_of("?#"));
  std::string_view path;
  if (auto pos = uri.find("://"); pos != std::string_view::npos) {
    std::string_view rest = uri.substr(pos + 3);
    auto slash = rest.find('/');
    path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string p = path.empty() ? "index.html" : std::string(path.substr(1));
  deskshell::SchemeResponse r;
  r.status = 500;
  r.contentType = "text/plain";
  const std::string text = "asset not found: " + p;
  r.body.assign(text.begin(), text.end());
  return r;
}

}  // namespace

deskshell::Result<deskshell::ShellContext> build_shell_context() {
  deskshell::ShellContext ctx;
  auto config = make_shell_config(ZORVA_PRODUCT_DOMAIN);
  if (!config) return config.error();
  ctx.config = std::move(config).value();
  auto identity = make_package_identity();
  if (!identity) return identity.error();
  ctx.identity = std::move(identity).value();
  auto grants = build_grant_table(ZORVA_PRODUCT_DOMAIN);
  if (!grants) return grants.error();
  ctx.grants = std::move(grants).value();
  ctx.assets = missing_asset;
#ifdef ZORVA_HAS_ICONS
  ctx.windowIcon = icons::windowIcon;
  ctx.trayImage = icons::trayImage;
#endif
#ifdef ZORVA_AUTOMATION
  // Test builds only: start with no window entry to exercise the setup
  // hook's failure path (see tests/e2e).
  if (const char* empty = std::getenv("ZORVA_TEST_EMPTY_WINDOW_LIST"); empty && *empty == '1')
    ctx.config.windowList.clear();
#endif
  return ctx;
}

}  // namespace zorva
