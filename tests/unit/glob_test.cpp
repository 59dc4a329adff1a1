/*
 * Covers Glob::compile and Glob::matches for window labels. Matching is case-sensitive and covers
 * the whole text, with * for any run, ? for one character, bracket sets with ranges and ! for
 * negation, and a backslash to escape. Malformed patterns must fail to compile, and a long text
 * that cannot match must still finish.
 */
#include <gtest/gtest.h>

#include <deskshell/glob.hpp>

using deskshell::Glob;

TEST(Glob, MatchesLabels) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"main", "main", true}, {"main", "Main", false},   {"main", "main2", false},
      {"main", "", false},    {"*", "", true},           {"*", "anything", true},
      {"ma*", "main", true},  {"*in", "main", true},     {"m*n", "mn", true},
      {"m*n", "maxn", true},  {"m*n", "mnx", false},     {"m?in", "main", true},
      {"m?in", "min", false}, {"[mn]ain", "nain", true}, {"[!m]ain", "main", false},
      {"[a-c]x", "bx", true}, {"[a-c]x", "dx", false},   {"\\*", "*", true},
      {"\\*", "a", false},    {"a*b*c", "aXbYc", true},  {"a*b*c", "aXbY", false},
  };
  for (const auto& c : cases) {
    auto glob = Glob::compile(c.pattern);
    ASSERT_TRUE(glob.ok()) << c.pattern;
    EXPECT_EQ(glob->matches(c.text), c.match) << c.pattern << " vs " << c.text;
  }
}

TEST(Glob, MalformedPatternsFailToCompile) {
  // Refused patterns: an unclosed bracket, a trailing lone backslash, and a negated bracket set
  // that never closes.
  for (const char* bad : {"[abc", "abc\\", "[!"}) EXPECT_FALSE(Glob::compile(bad).ok()) << bad;
}

TEST(Glob, LongHostileTextStaysLinear) {
  // Classic backtracking blow-up shape; must finish (and not recurse).
  std::string text(200000, 'a');
  // With five stars and a final b against 200000 a's, every split point could be tried, so this
  // only finishes in reasonable time if matching does not backtrack over those splits.
  auto glob = Glob::compile("*a*a*a*a*a*b");
  ASSERT_TRUE(glob.ok());
  EXPECT_FALSE(glob->matches(text));
}
