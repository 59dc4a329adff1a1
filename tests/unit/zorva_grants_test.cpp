#include "zorva_grants.hpp"

#include <gtest/gtest.h>

#include <deskshell/operations.hpp>
#include <deskshell/url_scope.hpp>
#include <set>

using deskshell::CallSource;
using deskshell::GrantTable;

namespace {

constexpr std::string_view kAssetScheme = "zorva";

const GrantTable& table() {
  static const GrantTable t = [] {
    auto built = zorva::build_grant_table("zorva.dev");
    EXPECT_TRUE(built.ok()) << built.error().message;
    return std::move(built.value());
  }();
  return t;
}

GrantTable::Decision check(std::string_view op, std::string_view url, std::string_view window) {
  CallSource source{std::string(url), std::string(window), std::string(window)};
  return table().check(op, source, deskshell::is_local_page(url, kAssetScheme));
}

}  // namespace

TEST(ZorvaGrants, EdgeCaseMatrix) {
  struct Case {
    const char* op;
    const char* url;
    const char* window;
    bool admitted;
    int entry;  // 1-based entry that admits it (one match expected), 0 if refused or no lookup
  } cases[] = {
      // The shell page: local.
      {"window.inner_size", "zorva://localhost/", "main", true, 1},
      {"window.inner_size", "zorva://localhost", "main", true, 1},
      {"window.start_dragging", "zorva://localhost/index.html", "main", true, 1},
      {"window.toggle_maximize", "zorva://localhost/", "main", true, 1},
      {"window.show_app_menu", "zorva://localhost/", "main", true, 1},
      {"window.close", "zorva://localhost/", "main", false, 0},
      {"window.hide", "zorva://localhost/", "main", false, 0},
      {"window.set_size", "zorva://localhost/", "main", false, 0},
      {"window.set_title", "zorva://localhost/", "main", false, 0},
      {"webview.close", "zorva://localhost/", "main", false, 0},
      {"webview.hide", "zorva://localhost/", "main", false, 0},
      {"webview.print", "zorva://localhost/", "main", false, 0},
      {"greet", "zorva://localhost/", "main", true, 0},  // admitted without lookup
      // The product domain over HTTPS.
      {"window.inner_size", "https://zorva.dev/", "main", true, 2},
      {"window.inner_size", "https://zorva.dev", "main", true, 2},
      {"window.inner_size", "https://zorva.dev/docs/a?b=c#d", "main", true, 2},
      {"window.inner_size", "https://ZORVA.dev/x", "main", true, 2},
      {"window.inner_size", "https://zorva.dev:443/", "main", true, 2},
      {"window.inner_size", "https://zorva.dev:8443/", "main", false, 0},
      {"greet", "https://zorva.dev/", "main", false, 0},
      // Subdomains over HTTPS, not over HTTP.
      {"window.scale_factor", "https://app.zorva.dev/", "main", true, 3},
      {"window.scale_factor", "https://a.b.zorva.dev/path", "main", true, 3},
      {"window.scale_factor", "https://App.Zorva.DEV/", "main", true, 3},
      {"window.scale_factor", "http://app.zorva.dev/", "main", false, 0},
      {"window.scale_factor", "http://zorva.dev/", "main", false, 0},
      // A domain that merely ends with the product domain's text.
      {"window.scale_factor", "https://evilzorva.dev/", "main", false, 0},
      {"window.scale_factor", "https://zorva.dev.evil.test/", "main", false, 0},
      {"window.scale_factor", "https://zorva.dev@evil.test/", "main", false, 0},
      // Development servers.
      {"window.scale_factor", "http://localhost:5173/", "main", true, 4},
      {"window.scale_factor", "http://localhost/", "main", true, 4},
      {"window.scale_factor", "http://LOCALHOST:8080/app", "main", true, 4},
      {"window.scale_factor", "https://localhost:5173/", "main", false, 0},
      {"window.scale_factor", "http://127.0.0.1:8080/", "main", true, 5},
      {"window.scale_factor", "http://127.0.0.2:8080/", "main", false, 0},
      {"window.scale_factor", "http://[::1]:8080/", "main", false, 0},
      {"greet", "http://localhost:5173/", "main", false, 0},
      // Letter case of operation names.
      {"Window.inner_size", "zorva://localhost/", "main", false, 0},
      {"window.Inner_Size", "https://zorva.dev/", "main", false, 0},
      // Another window label.
      {"window.inner_size", "zorva://localhost/", "second", false, 0},
      {"window.inner_size", "https://zorva.dev/", "Main", false, 0},
      // The link opener.
      {"opener.open_url", "zorva://localhost/", "main", true, 1},
      {"opener.open_url", "https://app.zorva.dev/", "main", true, 3},
      {"opener.open_url", "https://example.test/", "main", false, 0},
      // Unparsable page URLs are remote and match nothing.
      {"window.inner_size", "not a url", "main", false, 0},
      {"window.inner_size", "", "main", false, 0},
  };
  for (const Case& c : cases) {
    auto d = check(c.op, c.url, c.window);
    EXPECT_EQ(d.admitted, c.admitted) << c.op << " from " << c.url << " in " << c.window;
    if (!d.admitted || c.entry == 0) continue;
    ASSERT_EQ(d.matched.size(), 1u) << c.op << " from " << c.url;
    const auto& entries = table().allowed.at(c.op);
    EXPECT_EQ(d.matched[0], &entries[std::size_t(c.entry - 1)]) << c.op << " from " << c.url;
  }
}

TEST(ZorvaGrants, RefusalNamesTheOperation) {
  EXPECT_FALSE(check("greet", "https://zorva.dev/", "main").admitted);
  EXPECT_EQ(GrantTable::refusal_text("greet"), "Command greet not allowed by ACL");
}

TEST(ZorvaGrants, TableShape) {
  const GrantTable& t = table();
  std::set<std::string> expected;
  for (const auto& op : deskshell::kOperations)
    if (!op.grantSet.empty()) expected.insert(std::string(op.name));
  ASSERT_EQ(expected.size(), 94u);
  expected.insert("opener.open_url");
  std::set<std::string> actual;
  for (const auto& [name, grants] : t.allowed) actual.insert(name);
  EXPECT_EQ(actual, expected);

  const std::vector<std::string> sources = {"https://zorva.dev/*", "https://*.zorva.dev/*",
                                            "http://localhost:*/*", "http://127.0.0.1:*/*"};
  std::set<const deskshell::UrlMatcher*> patterns;
  for (const auto& [name, grants] : t.allowed) {
    ASSERT_EQ(grants.size(), 5u) << name;
    EXPECT_TRUE(grants[0].origin.local) << name;
    EXPECT_EQ(grants[0].origin.pattern, nullptr) << name;
    for (std::size_t i = 0; i < 5; ++i) {
      const auto& g = grants[i];
      ASSERT_EQ(g.windowPatterns.size(), 1u);
      EXPECT_EQ(g.windowPatterns[0].source(), "main");
      EXPECT_TRUE(g.webViewPatterns.empty());
      if (name == "opener.open_url")
        EXPECT_EQ(g.scopeRef, zorva::kOpenerUrlScope);
      else
        EXPECT_FALSE(g.scopeRef.has_value()) << name;
      if (i == 0) continue;
      ASSERT_FALSE(g.origin.local);
      ASSERT_NE(g.origin.pattern, nullptr);
      EXPECT_EQ(g.origin.pattern->source(), sources[i - 1]);
      patterns.insert(g.origin.pattern.get());
    }
  }
  EXPECT_EQ(patterns.size(), 4u);  // shared by every operation
  EXPECT_TRUE(t.denied.empty());
  EXPECT_TRUE(t.moduleScopes.empty());
  EXPECT_EQ(t.commandScopes.size(), 1u);
  EXPECT_FALSE(t.checkAppCommands);
}

TEST(ZorvaGrants, OpenerScopeAdmitsWebMailAndPhoneLinksOnly) {
  auto d = check("opener.open_url", "zorva://localhost/", "main");
  ASSERT_TRUE(d.admitted);
  auto scopes = table().scopes_for("opener.open_url", d);
  ASSERT_EQ(scopes.size(), 1u);
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com/a?b#c", true},
      {"https://example.com:8443/", true},
      {"http://example.com/", true},
      {"mailto:ada@example.com", true},
      {"tel:+4912345", true},
      {"file:///etc/passwd", false},
      {"ftp://example.com/", false},
      {"javascript:alert(1)", false},
      {"zorva://localhost/", false},
      {"data:text/html,hi", false},
      {"not a url", false},
  };
  for (const Case& c : cases) {
    auto allowed = deskshell::url_scope_allows(scopes, c.url);
    ASSERT_TRUE(allowed.ok()) << allowed.error().message;
    EXPECT_EQ(allowed.value(), c.allowed) << c.url;
  }
}

TEST(ZorvaGrants, OriginPatternsNormalizeEmptyParts) {
  struct Case {
    const char* source;
    const char* url;
    bool matches;
  } cases[] = {
      {"https://example.com", "https://example.com/any/path?q#h", true},
      {"https://example.com/", "https://example.com/any", true},
      {"https://example.com/?#", "https://example.com/x?y#z", true},
      {"https://example.com/a", "https://example.com/b", false},
  };
  for (const Case& c : cases) {
    auto p = deskshell::compile_origin_pattern(c.source);
    ASSERT_TRUE(p.ok()) << c.source << ": " << p.error().message;
    EXPECT_EQ((*p)->matches(c.url), c.matches) << c.source << " vs " << c.url;
    EXPECT_EQ((*p)->source(), c.source);
  }
  for (const char* bad : {"https://exa mple.com/*", "https://example.com/(", "/relative/*",
                          "https://example.com:99999/"}) {
    EXPECT_FALSE(deskshell::compile_origin_pattern(bad).ok()) << bad;
  }
}
