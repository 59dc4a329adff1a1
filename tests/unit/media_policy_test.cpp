// Capture permissions and the link opener's URL scope.
#include <deskshell/media_policy.hpp>
#include <deskshell/url_scope.hpp>

#include <gtest/gtest.h>

using namespace deskshell;

TEST(MediaPolicy, MicrophoneOnlyForTheApplicationPage) {
  struct Case {
    MediaRequest request;
    const char* page;
    bool granted;
  };
  const Case cases[] = {
      {{true, false, false}, "zorva://localhost", true},
      {{true, false, false}, "zorva://localhost/index.html?x#y", true},
      {{true, true, false}, "zorva://localhost", false},
      {{false, true, false}, "zorva://localhost", false},
      {{false, false, true}, "zorva://localhost", false},
      {{true, false, true}, "zorva://localhost", false},
      {{true, false, false}, "https://zorva.dev/", false},
      {{true, false, false}, "zorva://evil.example/", false},
      {{true, false, false}, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(grant_media_request(c.request, c.page, "zorva"), c.granted) << c.page;
}

TEST(UrlScope, DefaultsToWebMailAndPhone) {
  const Scopes none;
  for (const char* ok : {"https://example.com/", "HTTP://x/", "mailto:a@b", "tel:+1"})
    EXPECT_TRUE(check_url_scope(ok, none).ok()) << ok;
  for (const char* bad : {"file:///etc/passwd", "ftp://x/", "javascript:alert(1)", "zorva://localhost/", "no-scheme"})
    EXPECT_FALSE(check_url_scope(bad, none).ok()) << bad;
}

TEST(UrlScope, AllowAndDenyEntries) {
  ScopeRecord record;
  record.allow.push_back({{"url", "https://*.example.com/*"}});
  record.deny.push_back({{"url", "https://bad.example.com/*"}});
  const Scopes scopes{&record};
  EXPECT_TRUE(check_url_scope("https://docs.example.com/x", scopes).ok());
  EXPECT_FALSE(check_url_scope("https://bad.example.com/x", scopes).ok());
  EXPECT_FALSE(check_url_scope("https://other.org/", scopes).ok()) << "allow entries replace the default set";
  EXPECT_EQ(check_url_scope("https://other.org/", scopes).error().message,
            "URL not allowed by the opener scope: https://other.org/");
}
