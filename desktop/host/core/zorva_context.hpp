#pragma once
// Zorva Code's compiled-in configuration and package identity.
#include <deskshell/result.hpp>
#include <deskshell/shell_config.hpp>
#include <string>
#include <string_view>

namespace zorva {

// The product domain's labels reversed, then "desktop": "zorva.dev" gives
// "dev.zorva.desktop".
std::string app_identifier(std::string_view productDomain);

// Fails only if one of its constant texts does not parse (a build error).
deskshell::Result<deskshell::ShellConfig> make_shell_config(std::string_view productDomain);
deskshell::Result<deskshell::PackageIdentity> make_package_identity();

}  // namespace zorva
