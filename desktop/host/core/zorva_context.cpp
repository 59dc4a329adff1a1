#include "zorva_context.hpp"

#include <deskshell/semver.hpp>
#include <deskshell/url_text.hpp>

#include "zorva_build_info.hpp"

namespace zorva {

using namespace deskshell;

namespace {
constexpr const char* kProductName = "Zorva Code";
}  // namespace

std::string app_identifier(std::string_view domain) {
  std::string out;
  while (!domain.empty()) {
    auto dot = domain.rfind('.');
    std::string_view label = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    if (!label.empty()) {
      out += label;
      out += '.';
    }
    domain = dot == std::string_view::npos ? std::string_view{} : domain.substr(0, dot);
  }
  return out + "desktop";
}

Result<ShellConfig> make_shell_config(std::string_view productDomain) {
  ShellConfig c;
  c.displayName = kProductName;
  c.appVersion = std::string(build_info::kVersion);
  c.appIdentifier = app_identifier(productDomain);

  WindowSettings w;
  w.windowLabel = "main";
  w.createAtStart = false;  // the setup hook creates it
  w.pagePath = "index.html";
  w.windowTitle = kProductName;
  w.initialWidth = 1100.0;
  w.initialHeight = 700.0;
  w.minimumWidth = 800.0;
  w.minimumHeight = 500.0;
  w.centerOnScreen = true;
  w.systemFrame = false;  // the page draws its own title bar
  w.appearance = Appearance::Dark;
  // The shell page's own background: the window shows it from its first
  // frame, before the page has drawn, instead of the toolkit's grey.
  w.pageBackground = Colour{0x0A, 0x0A, 0x0A, 0xFF};
  c.windowList.push_back(std::move(w));

  TraySettings t;
  t.trayId = "main";
  t.iconFile = "icons/tray-icon.png";
  t.templateImage = false;
  t.menuOnPrimaryClick = true;
  t.hoverText = kProductName;
  c.trayEntry = std::move(t);

  // pageSecurity: every switch at its default (no content policy, no
  // frozen prototypes, no local files, no isolation, no extra headers).
  c.privateWindowApis = false;
  c.globalScriptApi = false;
  c.linuxAppId = false;

  const std::string devServer = "http://localhost:1420/";
  if (auto checked = check_absolute_url(devServer); !checked) return checked.error();
  c.buildSettings.devServerAddress = devServer;
  c.buildSettings.pageSourceDir = {PageSource::Kind::Directory, {"../shell"}};

  c.packaging.packagingEnabled = true;
  c.packaging.packageFormats = {};  // every format of the platform
  c.packaging.packageIcons = {build_info::kPackageIcons.begin(), build_info::kPackageIcons.end()};
  c.packaging.updateArtifacts = false;

  // Settings for an HTTP-request extension the program does not contain;
  // nothing reads them. They would allow requests to every HTTPS URL.
  c.extensionSettings["http"] = {{"scope", {{{"url", "https://*"}}}}};
  return c;
}

Result<PackageIdentity> make_package_identity() {
  auto version = parse_semantic_version(build_info::kVersion);
  if (!version) return version.error();
  PackageIdentity id;
  id.appName = kProductName;
  id.semanticVersion = std::move(version).value();
  id.authorLine = kProductName;
  id.summary = "Zorva Code desktop shell (deskshell)";
  id.packageName = "zorva-code-desktop";
  return id;
}

}  // namespace zorva
