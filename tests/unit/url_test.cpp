#include <gtest/gtest.h>

#include <deskshell/url.hpp>

using deskshell::url::parse;

TEST(Url, ParsesAndCanonicalizes) {
  struct Case {
    const char* input;
    const char* href;  // nullptr: must fail
  } cases[] = {
      {"HTTPS://Example.COM:443/a/./b/../c?x y#z w", "https://example.com/a/c?x%20y#z%20w"},
      {"  http://example.com\t/p\n ", "http://example.com/p"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://bücher.de/", "http://xn--bcher-kva.de/"},
      {"http://ÉXAMPLE.com/", "http://xn--xample-9ua.com/"},
      {"http://example.com/%zz/é", "http://example.com/%zz/%C3%A9"},
      {"http://user:p@ss@host/", "http://user:p%40ss@host/"},
      {"mailto:Ada@Example.com", "mailto:Ada@Example.com"},
      {"zorva://localhost", "zorva://localhost"},
      {"file:///C:/x/../y", "file:///C:/y"},
      {"http://256.0.0.1/", nullptr},
      {"http://exa mple.com/", nullptr},
      {"http://[::1/", nullptr},
      {"http://[1::2::3]/", nullptr},
      {"http://example.com:65536/", nullptr},
      {"http://xn--a.bücher/", nullptr},   // invalid Punycode beside a non-ASCII label
      {"http://xn--a/", "http://xn--a/"},  // an ASCII host is only lower-cased
      {"https://", nullptr},
      {"no scheme", nullptr},
  };
  for (const Case& c : cases) {
    auto r = parse(c.input);
    if (!c.href) {
      EXPECT_FALSE(r.ok()) << c.input << " -> " << (r.ok() ? r->href() : "");
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.input << ": " << r.error().message;
    EXPECT_EQ(r->href(), c.href) << c.input;
  }
}

TEST(Url, ResolvesAgainstABase) {
  auto base = parse("https://example.com/a/b?q#f");
  ASSERT_TRUE(base.ok());
  struct Case {
    const char* input;
    const char* href;
  } cases[] = {
      {"c", "https://example.com/a/c"},           {"../c", "https://example.com/c"},
      {"?z", "https://example.com/a/b?z"},        {"#g", "https://example.com/a/b?q#g"},
      {"//other.test/x", "https://other.test/x"}, {"\\x", "https://example.com/x"},
  };
  for (const Case& c : cases) {
    auto r = parse(c.input, &*base);
    ASSERT_TRUE(r.ok()) << c.input;
    EXPECT_EQ(r->href(), c.href) << c.input;
  }
}

TEST(Url, HugeHostileInputsStayBounded) {
  const std::string mib(1 << 20, 'a');
  auto longHost = parse("https://" + mib + ".zorva.dev/");
  ASSERT_TRUE(longHost.ok());
  EXPECT_EQ(longHost->host->size(), mib.size() + 10);
  EXPECT_TRUE(parse("https://x/" + std::string(1 << 20, '/')).ok());
  EXPECT_TRUE(parse("https://x/" + std::string(1 << 19, '.') + "/..").ok());
  EXPECT_FALSE(parse("http://x:" + std::string(1 << 20, '9') + "/").ok());
  EXPECT_FALSE(parse("http://[" + std::string(1 << 20, ':') + "]/").ok());
  EXPECT_TRUE(parse("https://x/" + std::string(1 << 20, '%')).ok());
  std::string nonAscii;
  for (int i = 0; i < (1 << 16); ++i) nonAscii += "\xC3\xA9\xC3\xA9\xC3\xA9.";
  EXPECT_TRUE(parse("https://" + nonAscii + "/").ok());
  // One huge non-ASCII label fails: the IDNA library always applies the DNS
  // label length limit.
  std::string oneLabel;
  for (int i = 0; i < (1 << 18); ++i) oneLabel += "\xC3\xA9";
  EXPECT_FALSE(parse("https://" + oneLabel + "/").ok());
  EXPECT_TRUE(parse("https://x/" + std::string(1 << 16, '\xFF')).ok());  // invalid UTF-8
}
