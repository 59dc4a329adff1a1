#pragma once
// The configuration records of a shell application. Everything here is plain
// data, fixed when the application builds its context and read-only after.
// Field comments give the effect on Linux; settings that only another
// platform can honour are marked "no-op here" and kept so one record serves
// every backend.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace deskshell {

enum class Appearance { Light, Dark, FollowSystem };
enum class TitleBarMode { Standard, Transparent, Overlay };

struct Point {
  double x = 0;
  double y = 0;
};

struct Colour {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

struct WindowSettings {
  std::string windowLabel = "main";     // names the window and its web view
  bool createAtStart = true;            // shell creates it before the setup hook
  std::string pagePath = "index.html";  // start page on the application origin
  std::string windowTitle;
  double initialWidth = 800.0;  // inner size in device-independent pixels
  double initialHeight = 600.0;
  std::optional<double> minimumWidth, minimumHeight;
  std::optional<double> maximumWidth, maximumHeight;
  std::optional<double> positionX, positionY;
  bool centerOnScreen = false;
  bool systemFrame = true;  // off: no title bar, no border; the page draws it
  Appearance appearance = Appearance::FollowSystem;
  TitleBarMode titleBarMode = TitleBarMode::Standard;  // no-op here (no frame styles)
  bool hideTitleText = false;                          // no-op here
  std::optional<Point> windowButtonOffset;             // no-op here
  bool canResize = true;
  bool canMaximize = true;  // gates the maximize/zoom actions
  bool canMinimize = true;  // gates the minimize action
  bool canClose = true;     // GTK "deletable"; gates the close action
  bool startVisible = true;
  bool takeFocus = true;
  bool acceptsFocus = true;
  bool startMaximized = false;
  bool startFullscreen = false;
  bool transparentBackground = false;
  bool dropShadow = true;  // no-op here: the compositor draws shadows
  bool keepAbove = false;
  bool keepBelow = false;
  bool allSpaces = false;            // "sticky" on X11 window managers
  bool captureProtected = false;     // no-op here: X11 has no capture exclusion
  bool firstClickThrough = false;    // no-op here: X11 delivers the first click
  bool fileDropHandling = true;      // off: the web view refuses dropped files
  bool zoomShortcuts = false;        // Ctrl+Plus / Ctrl+Minus / Ctrl+0 zoom the page
  bool privateBrowsing = false;      // ephemeral data store
  std::optional<bool> webInspector;  // developer extras; absent = off
  std::optional<Colour> pageBackground;
  std::optional<std::string> customUserAgent;
  bool linkPreview = true;  // no-op here: WebKitGTK has no link preview
  bool scriptsDisabled = false;
  std::optional<std::string> proxyAddress;  // e.g. "http://127.0.0.1:3128"
  std::optional<std::string> webDataDirectory;
  std::optional<std::string> webDataStoreId;      // no-op here (other engines)
  std::optional<std::string> parentWindow;        // label of an existing window
  std::optional<std::string> materialEffects;     // no-op here
  std::optional<std::string> overflowGuard;       // no-op here
  std::optional<std::string> backgroundThrottle;  // no-op here: engine default
};

struct TraySettings {
  std::optional<std::string> trayId;  // absent: "main"
  std::string iconFile;               // build-time source of the picture; never read
  bool templateImage = false;         // no-op here: the SNI host draws colours as given
  bool menuOnPrimaryClick = true;
  std::optional<std::string> trayText;   // SNI Title
  std::optional<std::string> hoverText;  // SNI ToolTip
};

// A content policy: either one text or directive -> sources.
using ContentPolicy = std::variant<std::string, std::map<std::string, std::vector<std::string>>>;

struct LocalFileAccess {
  bool enabled = false;
  std::vector<std::string> allowedPaths;
};

struct SecuritySettings {
  std::optional<ContentPolicy> contentPolicy;
  std::optional<ContentPolicy> devContentPolicy;
  bool lockPrototypes = false;
  std::variant<bool, std::vector<std::string>> policyRewriteOff = false;
  LocalFileAccess localFileAccess;
  std::optional<std::string> isolationDirectory;  // absent: no isolation
  std::vector<std::string> inlineCapabilities;
  std::optional<std::map<std::string, std::string>> extraHeaders;
};

// Where the page files come from: a URL, a directory or a list of files.
struct PageSource {
  enum class Kind { Url, Directory, Files } kind = Kind::Directory;
  std::vector<std::string> values;
};

struct BuildHooks {
  std::optional<std::string> beforeDev, beforeBuild, beforeBundle;
};

struct BuildSettings {
  std::optional<std::string> devServerAddress;  // parsed when the context is built
  PageSource pageSourceDir;
  BuildHooks buildHooks;
  std::vector<std::string> watchFolders;
  bool pruneUnusedCommands = false;
};

struct PackagingSettings {
  bool packagingEnabled = false;
  std::vector<std::string> packageFormats;  // empty: every format
  std::vector<std::string> packageIcons;
  bool updateArtifacts = false;
  std::optional<std::string> publisher, homePage, copyright, licence, licenceFile, category,
      shortDescription, longDescription;
  std::vector<std::string> resources;
  std::vector<std::string> fileAssociations;
  std::vector<std::string> externalPrograms;
};

struct ShellConfig {
  std::optional<std::string> displayName;
  std::optional<std::string> appVersion;
  std::string appIdentifier;
  std::vector<WindowSettings> windowList;
  std::optional<TraySettings> trayEntry;
  SecuritySettings pageSecurity;
  bool privateWindowApis = false;
  bool globalScriptApi = false;
  bool linuxAppId = false;  // on: use appIdentifier as the GApplication id (unique instance)
  BuildSettings buildSettings;
  PackagingSettings packaging;
  std::map<std::string, nlohmann::json> extensionSettings;
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string preRelease;
  std::string build;

  std::string to_string() const;
};

struct PackageIdentity {
  std::string appName;
  SemanticVersion semanticVersion;
  std::string authorLine;
  std::string summary;
  std::string packageName;
};

}  // namespace deskshell
