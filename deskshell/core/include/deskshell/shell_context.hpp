#pragma once
// Everything an application compiles in, handed to the backend once: the
// configuration, the package identity, the page files (answered through the
// asset scheme), the permission table and the two pictures. Written once by
// the thread that builds it, read-only afterwards.
#include <optional>

#include "deskshell/asset_bundle.hpp"
#include "deskshell/grant_table.hpp"
#include "deskshell/rgba_image.hpp"
#include "deskshell/shell_config.hpp"

namespace deskshell {

struct ShellContext {
  ShellConfig config;
  PackageIdentity identity;
  // The page files served on the application origin. Constant data of the
  // program, borrowed: nothing is decompressed or copied at start.
  const AssetBundle* assets = nullptr;
  GrantTable grants;
  std::optional<RgbaImage> windowIcon;
  std::optional<RgbaImage> trayImage;
};

}  // namespace deskshell
