#pragma once
// Everything an application compiles in, handed to the backend once: the
// configuration, the package identity, the page files (answered through the
// asset scheme), the permission table and the two pictures. Written once by
// the thread that builds it, read-only afterwards.
#include <optional>

#include "deskshell/grant_table.hpp"
#include "deskshell/rgba_image.hpp"
#include "deskshell/scheme.hpp"
#include "deskshell/shell_config.hpp"

namespace deskshell {

struct ShellContext {
  ShellConfig config;
  PackageIdentity identity;
  // Answers every request on the application origin. The application wires
  // its asset bundle in here; the backend adds the CORS header if missing.
  SchemeHandler assets;
  GrantTable grants;
  std::optional<RgbaImage> windowIcon;
  std::optional<RgbaImage> trayImage;
};

}  // namespace deskshell
