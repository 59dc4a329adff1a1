// Zorva Code's compiled-in configuration, package identity and the smaller
// portable checks that go with them (labels, versions, URLs).
#include <gtest/gtest.h>

#include <deskshell/semver.hpp>
#include <deskshell/url_text.hpp>
#include <deskshell/window_label.hpp>

#include "zorva_context.hpp"

using namespace deskshell;

TEST(ZorvaConfig, WindowEntry) {
  auto c = zorva::make_shell_config("zorva.dev");
  // ASSERT rather than EXPECT, because every later line dereferences c, which holds no config when
  // the result is an error.
  ASSERT_TRUE(c.ok());
  // Requiring exactly one entry keeps windowList[0] below in range and fails if a second window is
  // ever added to the config.
  ASSERT_EQ(c->windowList.size(), 1u);
  const WindowSettings& w = c->windowList[0];
  EXPECT_EQ(w.windowLabel, "main");
  // createAtStart is expected to be false, so this entry alone does not open the window when the
  // shell starts.
  EXPECT_FALSE(w.createAtStart);
  EXPECT_EQ(w.pagePath, "index.html");
  EXPECT_EQ(w.windowTitle, "Zorva Code");
  EXPECT_EQ(w.initialWidth, 1100.0);
  EXPECT_EQ(w.initialHeight, 700.0);
  EXPECT_EQ(w.minimumWidth, 800.0);
  EXPECT_EQ(w.minimumHeight, 500.0);
  // Each optional converts to true only when it holds a value, so any one set limit or position
  // fails this single check without saying which one.
  EXPECT_FALSE(w.maximumWidth || w.maximumHeight || w.positionX || w.positionY);
  EXPECT_TRUE(w.centerOnScreen);
  EXPECT_FALSE(w.systemFrame);
  EXPECT_EQ(w.appearance, Appearance::Dark);
  // Boolean flags are grouped with && and ||, so one expectation covers a whole set; a failure
  // names the expression, not the field.
  EXPECT_TRUE(w.canResize && w.canMaximize && w.canMinimize && w.canClose);
  EXPECT_TRUE(w.startVisible && w.takeFocus && w.acceptsFocus && w.dropShadow &&
              w.fileDropHandling && w.linkPreview);
  EXPECT_FALSE(w.zoomShortcuts || w.privateBrowsing || w.scriptsDisabled ||
               w.transparentBackground);
  EXPECT_FALSE(w.webInspector || w.customUserAgent || w.proxyAddress || w.parentWindow);
  // The shell page's background (#0A0A0A), shown before the page draws.
  ASSERT_TRUE(w.pageBackground.has_value());
  // Each colour channel is 0x0A from the hex colour above; alpha 0xFF makes the background fully
  // opaque.
  EXPECT_EQ(w.pageBackground->red, 0x0A);
  EXPECT_EQ(w.pageBackground->green, 0x0A);
  EXPECT_EQ(w.pageBackground->blue, 0x0A);
  EXPECT_EQ(w.pageBackground->alpha, 0xFF);
}

// Builds the same config again and checks application identity, tray entry, page security, build
// and packaging settings.
TEST(ZorvaConfig, ApplicationTrayAndBuild) {
  auto c = zorva::make_shell_config("zorva.dev");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->displayName, "Zorva Code");
  EXPECT_EQ(c->appVersion, "0.1.0");
  EXPECT_EQ(c->appIdentifier, "dev.zorva.desktop");
  ASSERT_TRUE(c->trayEntry.has_value());
  EXPECT_EQ(c->trayEntry->trayId, "main");
  EXPECT_EQ(c->trayEntry->iconFile, "icons/tray-icon.png");
  EXPECT_EQ(c->trayEntry->hoverText, "Zorva Code");
  // The tray shows only an icon and hover text: no text label is set.
  EXPECT_FALSE(c->trayEntry->trayText.has_value());
  EXPECT_FALSE(c->trayEntry->templateImage);
  EXPECT_TRUE(c->trayEntry->menuOnPrimaryClick);
  EXPECT_FALSE(c->pageSecurity.contentPolicy.has_value());
  EXPECT_FALSE(c->pageSecurity.lockPrototypes);
  EXPECT_FALSE(c->pageSecurity.localFileAccess.enabled);
  // None of these may be set or on; as above, one set value fails the combined check.
  EXPECT_FALSE(c->globalScriptApi || c->privateWindowApis || c->linuxAppId);
  EXPECT_EQ(c->buildSettings.devServerAddress, "http://localhost:1420/");
  // pageSourceDir keeps its paths in a values vector, and exactly one relative path is expected.
  EXPECT_EQ(c->buildSettings.pageSourceDir.values, std::vector<std::string>{"../shell"});
  EXPECT_EQ(c->packaging.packageIcons.front(), "icons/32x32.png");
  // Only the first icon path is pinned; the count of five catches icons that are added or dropped.
  EXPECT_EQ(c->packaging.packageIcons.size(), 5u);
  EXPECT_EQ(c->extensionSettings.size(), 1u);
  // extensionSettings holds one entry, but not under "opener": the link opener runs with empty
  // settings, so it gets no key here.
  EXPECT_EQ(c->extensionSettings.count("opener"), 0u) << "the link opener runs with empty settings";
}

TEST(ZorvaConfig, PackageIdentity) {
  auto id = zorva::make_package_identity();
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(id->appName, "Zorva Code");
  // The version is compared through to_string, so the parsed version must print back as the same
  // text.
  EXPECT_EQ(id->semanticVersion.to_string(), "0.1.0");
  EXPECT_EQ(id->authorLine, "Zorva Code");
  EXPECT_EQ(id->summary, "Zorva Code desktop shell (deskshell)");
  EXPECT_EQ(id->packageName, "zorva-code-desktop");
}

TEST(ZorvaConfig, AppIdentifierReversesTheDomain) {
  // The dot-separated labels of the domain come back in reverse order with ".desktop" appended, so
  // a domain with labels a.b.c gives "c.b.a.desktop", whatever the number of labels.
  EXPECT_EQ(zorva::app_identifier("zorva.dev"), "dev.zorva.desktop");
  EXPECT_EQ(zorva::app_identifier("app.example.co.uk"), "uk.co.example.app.desktop");
}

// check_new_window_label takes the label and two predicates, the first reporting an existing
// window and the second an existing webview with that label.
TEST(WindowLabel, CharactersAndDuplicates) {
  // none means no window or webview exists yet; isMain marks "main" as taken.
  auto none = [](std::string_view) { return false; };
  auto isMain = [](std::string_view l) { return l == "main"; };
  EXPECT_TRUE(check_new_window_label("main", none, none).ok());
  EXPECT_TRUE(check_new_window_label("a-b/c:d_e9", none, none).ok());
  // Each bad label holds one character outside the allowed set (a space, a dot, a non-ASCII
  // letter, an asterisk), and all of them get the same message.
  for (const char* bad : {"main window", "ma.in", "mä", "a*b"}) {
    auto r = check_new_window_label(bad, none, none);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().message,
              "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  // Which predicate reports the duplicate decides whether the message names a window or a webview.
  EXPECT_EQ(check_new_window_label("main", isMain, none).error().message,
            "a window with label `main` already exists");
  EXPECT_EQ(check_new_window_label("main", none, isMain).error().message,
            "a webview with label `main` already exists");
}

TEST(SemanticVersion, Parsing) {
  // Major, minor and patch are read as numbers, then the text after "-" and after "+".
  auto v = parse_semantic_version("1.22.333-rc.1+build.5");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 22u);
  EXPECT_EQ(v->patch, 333u);
  EXPECT_EQ(v->preRelease, "rc.1");
  EXPECT_EQ(v->build, "build.5");
  // Rejected in turn: empty text, one or two parts, a leading zero, an empty pre-release, a
  // numeric pre-release part with a leading zero, a non-digit patch, an empty build, and a major
  // too large for its integer type.
  for (const char* bad : {"", "1", "1.2", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.x", "1.2.3+",
                          "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semantic_version(bad).ok()) << bad;
}

TEST(UrlText, OriginAndChecks) {
  EXPECT_EQ(url_origin("zorva://localhost"), "zorva://localhost");
  // The origin lowercases scheme and host, drops the user info, path and query, and keeps the
  // non-default port.
  EXPECT_EQ(url_origin("HTTP://User@Example.COM:8080/a?b"), "http://example.com:8080");
  // A URL with no host has no origin, so an empty string comes back.
  EXPECT_EQ(url_origin("mailto:ada@example.com"), "");
  EXPECT_TRUE(check_absolute_url("http://localhost:1420/").ok());
  // Port 99999 is above the 65535 maximum, so the URL is refused.
  EXPECT_FALSE(check_absolute_url("http://localhost:99999/").ok());
  EXPECT_FALSE(check_absolute_url("localhost:1420").ok());
  EXPECT_FALSE(check_absolute_url("http:///x").ok());
}
