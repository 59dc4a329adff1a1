#include <gtest/gtest.h>

#include <deskshell/url_pattern.hpp>

using deskshell::UrlComponent;
using deskshell::UrlPattern;
using deskshell::UrlPatternInit;

namespace {

UrlPattern must(deskshell::Result<UrlPattern> r) {
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return std::move(r.value());
}

UrlPatternInit init(UrlComponent c, std::string value) {
  UrlPatternInit i;
  i[c] = std::move(value);
  return i;
}

}  // namespace

// Plain text, "*" and text around one "*" match by comparison. The same
// component written with an explicit regexp group runs the engine; both
// must agree on the match and on group 0.
TEST(UrlPattern, ComparisonShapesAgreeWithTheEngine) {
  struct Case {
    UrlComponent component;
    const char* shape;   // fast path
    const char* regexp;  // engine
    const char* input;
  } cases[] = {
      {UrlComponent::Hostname, "*.zorva.dev", "((?:.*)).zorva.dev", "app.zorva.dev"},
      {UrlComponent::Hostname, "*.zorva.dev", "((?:.*)).zorva.dev", "a.b.zorva.dev"},
      {UrlComponent::Hostname, "*.zorva.dev", "((?:.*)).zorva.dev", "zorva.dev"},
      {UrlComponent::Hostname, "*.zorva.dev", "((?:.*)).zorva.dev", "evilzorva.dev"},
      {UrlComponent::Hostname, "*.zorva.dev", "((?:.*)).zorva.dev", "zorva.dev.evil"},
      {UrlComponent::Pathname, "/api/*", "/api/((?:.*))", "/api/v1/x"},
      {UrlComponent::Pathname, "/api/*", "/api/((?:.*))", "/api/"},
      {UrlComponent::Pathname, "/api/*", "/api/((?:.*))", "/api"},
      {UrlComponent::Pathname, "/*.js", "/((?:.*)).js", "/a/b.js"},
      {UrlComponent::Pathname, "/*.js", "/((?:.*)).js", "/a/b.css"},
      {UrlComponent::Port, "*", "((?:.*))", "8080"},
      {UrlComponent::Port, "*", "((?:.*))", ""},
      {UrlComponent::Search, "q=*", "q=((?:.*))", "q=1&r=2"},
      {UrlComponent::Search, "q=*", "q=((?:.*))", "r=2"},
  };
  for (const Case& c : cases) {
    UrlPattern fast = must(UrlPattern::create(init(c.component, c.shape)));
    UrlPattern slow = must(UrlPattern::create(init(c.component, c.regexp)));
    EXPECT_FALSE(fast.has_regexp_groups());
    EXPECT_TRUE(slow.has_regexp_groups());
    UrlPatternInit in = init(c.component, c.input);
    auto a = fast.exec(in);
    auto b = slow.exec(in);
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_EQ(a.value().has_value(), b.value().has_value()) << c.shape << " vs " << c.input;
    if (!a.value()) continue;
    EXPECT_EQ((*a.value())[c.component].groups, (*b.value())[c.component].groups) << c.shape;
  }
}

TEST(UrlPattern, ConstructorStringsAndGroups) {
  UrlPattern p = must(UrlPattern::create("https://:sub.zorva.dev/books/:id(\\d+)/*?"));
  EXPECT_EQ(p.component(UrlComponent::Hostname), ":sub.zorva.dev");
  EXPECT_EQ(p.component(UrlComponent::Pathname), "/books/:id(\\d+)/*?");
  auto r = p.exec(std::string("https://app.zorva.dev/books/42/x/y"));
  ASSERT_TRUE(r.ok() && r.value());
  const auto& path = (*r.value())[UrlComponent::Pathname];
  ASSERT_EQ(path.groups.size(), 2u);
  EXPECT_EQ(path.groups[0].first, "id");
  EXPECT_EQ(path.groups[0].second, "42");
  EXPECT_EQ(path.groups[1].second, "x/y");
  EXPECT_EQ((*r.value())[UrlComponent::Hostname].groups[0].second, "app");
  EXPECT_FALSE(p.matches("https://app.zorva.dev/books/abc"));
  EXPECT_TRUE(p.matches("https://app.zorva.dev/books/7"));
}

TEST(UrlPattern, IgnoreCase) {
  UrlPattern p = must(UrlPattern::create("https://zorva.dev/Docs/*", std::nullopt, {true}));
  EXPECT_TRUE(p.matches("https://zorva.dev/docs/a"));
  EXPECT_TRUE(p.matches("https://zorva.dev/DOCS/a"));
  UrlPattern q = must(UrlPattern::create("https://zorva.dev/Docs/*"));
  EXPECT_FALSE(q.matches("https://zorva.dev/docs/a"));
}

TEST(UrlPattern, MalformedPatternsFailConstruction) {
  for (const char* bad : {
           "https://zorva.dev/(",         // unclosed group
           "https://zorva.dev/:",         // name without characters
           "https://zorva.dev/:a/:a",     // duplicate name
           "https://zorva.dev/{a",        // unclosed brace
           "https://zorva.dev/(?=x)",     // group must not start with "?"
           "https://zorva.dev/((?=x)y)",  // lookahead: RE2 has none
           "https://zorva.dev/(a)(\\1)",  // backreference
           "https://zorva.dev/(\\m)",     // invalid escape under the u flag
           "https://exa mple.com/",       // bad host
           "https://[::1/",               // bad IPv6 host
           "/relative",                   // no protocol and no base
       }) {
    EXPECT_FALSE(UrlPattern::create(bad).ok()) << bad;
  }
}

TEST(UrlPattern, HostileInputsStayBounded) {
  UrlPattern p = must(UrlPattern::create("https://*.zorva.dev/:a/:b(\\d+)?/*"));
  const std::string mib(1 << 20, 'a');
  EXPECT_TRUE(p.matches("https://" + mib + ".zorva.dev/x/y"));
  EXPECT_TRUE(p.matches("https://x.zorva.dev/" + mib + "/" + std::string(1 << 20, '1')));
  EXPECT_FALSE(p.matches("https://x.zorva.dev"));  // pathname "/" has no segment for :a
  EXPECT_FALSE(p.matches("https://x.zorva.dev/%zz%" + mib.substr(0, 1000) + "\xFF\xFE"));
  EXPECT_FALSE(p.matches("https://[" + std::string(1 << 16, ':') + "]/a"));

  // Pattern sources from a page would be just as long; the parsers are
  // iterative, so deep nesting cannot exhaust the stack.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "{";
  EXPECT_FALSE(UrlPattern::create("https://x/" + deep).ok());
  std::string nested = "https://x/(";
  for (int i = 0; i < 100000; ++i) nested += "(?:";
  EXPECT_FALSE(UrlPattern::create(nested).ok());
  EXPECT_FALSE(UrlPattern::create("https://x/" + std::string((1 << 20) + 1, '\\')).ok());
}
