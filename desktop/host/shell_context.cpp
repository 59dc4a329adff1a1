#include "shell_context.hpp"

#include "zorva_assets.hpp"
#include "zorva_context.hpp"
#include "zorva_grants.hpp"
#include "zorva_icons.hpp"

namespace zorva {

deskshell::Result<deskshell::ShellContext> build_shell_context(bool emptyWindowList) {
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
  ctx.assets = &asset_bundle();
  ctx.windowIcon = icons::windowIcon;
  ctx.trayImage = icons::trayImage;
  // Test builds only: start with no window entry to exercise the setup
  // hook's failure path (see tests/e2e).
  if (emptyWindowList) ctx.config.windowList.clear();
  return ctx;
}

}  // namespace zorva
