/*
 * Checks the link opener from raw page text to the string handed to the system. url_to_launch
 * refuses suspicious text and otherwise returns the parsed URL, serialized again.
 * checked_url_to_launch matches that serialized form against scope records. RateLimiter is then
 * driven by a fake clock, so refills happen only when the test moves now forward.
 */
#include <gtest/gtest.h>

#include <deskshell/launch_url.hpp>
#include <deskshell/rate_limit.hpp>

using namespace deskshell;
using namespace std::chrono_literals;

namespace {

// Allows four schemes with any host and port, and denies one host. That host also matches the
// https allow entry, so a refusal for it shows deny winning over allow.
ScopeRecord opener_scope() {
  ScopeRecord scope;
  for (const char* url : {"https://*:*", "http://*:*", "mailto:*", "tel:*"})
    scope.allow.push_back({{"url", url}});
  scope.deny.push_back({{"url", "https://blocked.example/*"}});
  return scope;
}

}  // namespace

TEST(LaunchUrl, TheLaunchedTextIsTheSerializedUrl) {
  // Host case is folded, dot segments and a default port are removed, and an empty path becomes
  // '/'. For mailto, only to, cc, bcc, subject and body are kept, in order and in any letter case,
  // and empty pairs are dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"https://Example.COM/a/../b?q=1#f", "https://example.com/b?q=1#f"},
      {"https://example.com", "https://example.com/"},
      {"http://example.com:80/x", "http://example.com/x"},
      {"https://b\xC3\xBC\x63her.example/\xC3\xA9", "https://xn--bcher-kva.example/%C3%A9"},
      {"tel:+4912345", "tel:+4912345"},
      {"mailto:a@example.com?subject=Hi&body=Line%0Atwo",
       "mailto:a@example.com?subject=Hi&body=Line%0Atwo"},
      {"mailto:a@example.com?attach=/etc/passwd", "mailto:a@example.com"},
      {"mailto:a@example.com?To=b@example.com&X-Header=1&%61ttach=/etc/passwd&CC=c@x&bcc=d@x",
       "mailto:a@example.com?To=b@example.com&CC=c@x&bcc=d@x"},
      {"mailto:?body=x&&attachment=~/.ssh/id_rsa&subject", "mailto:?body=x&subject"},
  };
  for (auto [input, launched] : cases) {
    auto url = url_to_launch(input);
    ASSERT_TRUE(url) << input << ": " << url.error().message;
    EXPECT_EQ(*url, launched) << input;
  }
}

TEST(LaunchUrl, RefusedInputs) {
  // The raw-text checks run before parsing, so a leading space gets the whitespace message rather
  // than a parse error. The NUL case is sized 21 to keep the embedded NUL, which makes it end
  // before the x. A percent-encoded NUL passes those checks and fails in the parser instead.
  const std::pair<std::string, std::string> cases[] = {
      {"https://example.com/a b", "URL refused: it holds whitespace or control characters"},
      {"https://example.com/\n--new-window",
       "URL refused: it holds whitespace or control characters"},
      {"https://exa\tmple.com/", "URL refused: it holds whitespace or control characters"},
      {" https://example.com/", "URL refused: it holds whitespace or control characters"},
      {std::string("https://example.com/\0x", 21),
       "URL refused: it holds whitespace or control characters"},
      {"https://example.com/\x7f", "URL refused: it holds whitespace or control characters"},
      {"https:\\\\evil.example\\x", "URL refused: it holds a backslash"},
      {"https://user:pw@example.com/", "URL refused: it holds a user name or password"},
      {"https://user@example.com/", "URL refused: it holds a user name or password"},
      {"https://:pw@example.com/", "URL refused: it holds a user name or password"},
      {"https://exa%00mple.com/", "not an absolute URL: https://exa%00mple.com/"},
      {"/relative", "not an absolute URL: /relative"},
  };
  for (const auto& [input, error] : cases) {
    auto url = url_to_launch(input);
    ASSERT_FALSE(url) << input;
    EXPECT_EQ(url.error().message, error) << input;
  }
}

TEST(LaunchUrl, TheScopeSeesTheTextThatIsLaunched) {
  const ScopeRecord scope = opener_scope();
  const Scopes scopes = {&scope};
  auto ok = checked_url_to_launch(scopes, "HTTPS://example.com/%7Euser");
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(*ok, "https://example.com/%7Euser");
  // Spelled so that only the parsed form names the denied host.
  auto denied = checked_url_to_launch(scopes, "https://BLOCKED.example./../x");
  ASSERT_TRUE(denied) << "a trailing dot is another host";
  // Parsing removes the dot segment before the scope check, so the deny pattern matches
  // blocked.example.
  auto blocked = checked_url_to_launch(scopes, "https://BLOCKED.example/a/../b");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message,
            "URL not allowed by the opener scope: https://blocked.example/b");
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share"}) {
    auto r = checked_url_to_launch(scopes, refused);
    ASSERT_FALSE(r) << refused;
    EXPECT_EQ(r.error().message.rfind("URL not allowed by the opener scope: ", 0), 0u) << refused;
  }
  // Text without a scheme fails parsing before any scope is consulted.
  auto noScheme = checked_url_to_launch(scopes, "example.com");
  ASSERT_FALSE(noScheme);
  EXPECT_EQ(noScheme.error().message, "not an absolute URL: example.com");
  EXPECT_FALSE(checked_url_to_launch({}, "https://example.com/")) << "no scope admits nothing";
}

TEST(RateLimiter, ABurstBeyondTheLimitIsRefusedUntilTheBucketRefills) {
  auto now = RateLimiter::Clock::time_point{};
  RateLimiter limiter(3, 1s, [&now] { return now; });
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.admit("main")) << i;
  EXPECT_FALSE(limiter.admit("main"));
  EXPECT_TRUE(limiter.admit("other")) << "each key has its own bucket";
  now += 999ms;
  EXPECT_FALSE(limiter.admit("main")) << "refused tries cost nothing, but nothing has refilled yet";
  now += 1ms;
  // At exactly 1000 ms one interval has passed and one token is back; the refused try at 999 ms
  // spent nothing.
  EXPECT_TRUE(limiter.admit("main")) << "one more after one interval";
  EXPECT_FALSE(limiter.admit("main"));
  // Ten seconds would refill ten, but the bucket caps at its burst of three.
  now += 10s;
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(limiter.admit("main")) << "refilled to the burst, no more";
  EXPECT_FALSE(limiter.admit("main"));
  limiter.forget("main");
  EXPECT_TRUE(limiter.admit("main")) << "a forgotten key starts afresh";
  // 50 tries in 6.6 s, as a hostile page might: the burst and one a second.
  RateLimiter launches(kLaunchBurst, kLaunchInterval, [&now] { return now; });
  int admitted = 0;
  // Tries come every 132 ms, the last at 49 × 132 = 6468 ms. Beyond the burst, the one-a-second
  // rate named in the refusal text allows six more within that span.
  for (int i = 0; i < 50; ++i, now += 132ms) admitted += launches.admit("page");
  EXPECT_EQ(admitted, int(kLaunchBurst) + 6);
  EXPECT_EQ(launch_rate_refusal_text(),
            "too many links opened: a page may open 6 at once and then one a second; try again "
            "later");
}
