/*
 * Checks GrantTable::check, which admits or refuses a command call. It decides from the command
 * name, the calling page's URL, its window label and whether the page is local. sample_table fills
 * allowed and denied lists with CommandGrant entries for local pages and for a remote origin, the
 * remote origin being matched by PrefixMatcher through the UrlMatcher interface. The file also
 * checks refusal_text and is_local_page.
 */
#include <gtest/gtest.h>

#include <deskshell/grant_table.hpp>

using namespace deskshell;

namespace {

// A prefix matcher stands in for URL patterns here; the real engine has its
// own tests. What is under test is the table's decision logic.
class PrefixMatcher final : public UrlMatcher {
 public:
  // Matches any URL that starts with the given text, and source() returns that text.
  explicit PrefixMatcher(std::string prefix) : prefix_(std::move(prefix)) {}
  bool matches(std::string_view url) const override { return url.starts_with(prefix_); }
  const std::string& source() const override { return prefix_; }

 private:
  std::string prefix_;
};

CommandGrant grant(GrantOrigin origin) {
  // Each grant admits only the window labelled exactly main through the single compiled glob. The
  // result of compile is dereferenced, so the literal pattern must compile.
  return {std::move(origin), {*Glob::compile("main")}, {}, std::nullopt};
}

GrantTable sample_table() {
  GrantTable t;
  auto remote = std::make_shared<PrefixMatcher>("https://example.test/");
  t.allowed["window.inner_size"] = {grant(GrantOrigin::makeLocal()),
                                    grant(GrantOrigin::makeRemote(remote))};
  t.allowed["window.close"] = {grant(GrantOrigin::makeLocal())};
  // window.close appears in both lists, which shows that a denial overrides a matching allowance.
  t.denied["window.close"] = {grant(GrantOrigin::makeLocal())};
  return t;
}

}  // namespace

TEST(GrantTable, Decisions) {
  GrantTable t = sample_table();
  struct Case {
    const char* command;
    const char* url;
    bool local;
    const char* window;
    bool admitted;
  } cases[] = {
      {"window.inner_size", "app://localhost/", true, "main", true},
      {"window.inner_size", "https://example.test/x", false, "main", true},
      {"window.inner_size", "https://other.test/", false, "main", false},
      {"window.inner_size", "app://localhost/", true, "second", false},
      {"window.Inner_size", "app://localhost/", true, "main", false},
      {"window.close", "app://localhost/", true, "main", false},  // denied wins
      {"window.hide", "app://localhost/", true, "main", false},   // not listed
      {"greet", "app://localhost/", true, "main", true},          // own command, local
      {"greet", "https://example.test/", false, "main", false},   // own command, remote
      {"channel.fetch", "https://other.test/", false, "x", true},
  };
  for (const auto& c : cases) {
    // The window label fills both label fields of CallSource.
    CallSource src{c.url, c.window, c.window};
    EXPECT_EQ(t.check(c.command, src, c.local).admitted, c.admitted)
        << c.command << " from " << c.url << " in " << c.window;
  }
}

TEST(GrantTable, LocalCallNeverMatchesRemoteGrantAndViceVersa) {
  GrantTable t = sample_table();
  // A local call whose URL happens to match the remote pattern keeps only the local grant.
  auto d = t.check("window.inner_size", {"https://example.test/", "main", "main"}, true);
  ASSERT_TRUE(d.admitted);
  ASSERT_EQ(d.matched.size(), 1u);
  EXPECT_TRUE(d.matched[0]->origin.local);
}

TEST(GrantTable, CheckAppCommandsLooksUpOwnCommands) {
  GrantTable t = sample_table();
  // Once checkAppCommands is set, greet is looked up in the table like any other command and,
  // being unlisted, is refused even from a local page.
  t.checkAppCommands = true;
  EXPECT_FALSE(t.check("greet", {"app://localhost/", "main", "main"}, true).admitted);
}

TEST(GrantTable, RefusalText) {
  // The refusal text embeds the command name unchanged.
  EXPECT_EQ(GrantTable::refusal_text("window.close"), "Command window.close not allowed by ACL");
}

TEST(LocalPage, OnlyTheShellsOwnOriginsCount) {
  struct Case {
    const char* url;
    bool local;
  } cases[] = {
      {"zorva://localhost", true},
      {"zorva://localhost/index.html", true},
      {"ZORVA://LOCALHOST/", true},
      {"zorva://localhost?x#y", true},
      {"zorva://localhost.evil/", false},
      {"zorva://other/", false},
      {"http://localhost/", false},
      {"https://zorva.dev/", false},
      {"about:blank", false},
      {"", false},
      {"zorva:localhost", false},
  };
  // The scheme and host compare regardless of case, but the host must be exactly localhost. A
  // query or fragment may follow the host directly. "zorva:localhost" without // and pages of any
  // other scheme are not local.
  for (const auto& c : cases) EXPECT_EQ(is_local_page(c.url, "zorva"), c.local) << c.url;
}
