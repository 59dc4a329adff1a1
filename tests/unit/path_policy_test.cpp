/*
 * Checks which directory names and relative paths a page may resolve. The boolean argument marks
 * the application's own page, which may resolve every listed directory and resolve relative parts
 * against the working directory. Other pages get only the application's own directories and
 * absolute paths.
 */
#include <gtest/gtest.h>

#include <deskshell/path_policy.hpp>
#include <string>
#include <vector>

using namespace deskshell;

TEST(PathPolicy, OtherPagesResolveOnlyTheApplicationsDirectories) {
  for (const char* own : {"appData", "appCache", "appConfig", "appLog"}) {
    EXPECT_TRUE(check_directory_for_page(own, false)) << own;
    EXPECT_TRUE(check_directory_for_page(own, true)) << own;
  }
  for (const char* theirs : {"home", "temp", "data", "cache", "config", "runtime", "desktop",
                             "documents", "downloads", "music", "pictures", "videos"}) {
    EXPECT_TRUE(check_directory_for_page(theirs, true)) << theirs;
    auto refused = check_directory_for_page(theirs, false);
    ASSERT_FALSE(refused) << theirs;
    EXPECT_EQ(refused.error().message,
              "path.resolve_directory: `" + std::string(theirs) +
                  "` is not available to this page; it may resolve only the application's own "
                  "directories (appData, appCache, appConfig, appLog)");
  }
}

TEST(PathPolicy, OtherPagesNeverLearnTheWorkingDirectory) {
  using Parts = std::vector<std::string>;
  const std::string refusal =
      "path.resolve: this page may not resolve against the working directory; give an absolute "
      "path";
  // Every relative input, even an empty list or '.', is refused for other pages, so the working
  // directory never appears in their answers.
  for (const Parts& parts : {Parts{"."}, Parts{}, Parts{"a", "..", "b"}, Parts{"../.."}}) {
    auto r = resolve_path_for_page(parts, "/home/user/work", false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, refusal);
  }
  // Parts join left to right: a later absolute part restarts the path, '..' drops the part before
  // it, and '.' alone yields the directory with a trailing slash.
  const std::tuple<Parts, bool, std::string> answered[] = {
      {{"."}, true, "/home/user/work/"},
      {{"a", "..", "b"}, true, "/home/user/work/b"},
      {{"/srv", "x", "../y"}, false, "/srv/y"},
      {{"rel", "/abs", "z"}, false, "/abs/z"},
  };
  for (const auto& [parts, appPage, expected] : answered) {
    auto r = resolve_path_for_page(parts, "/home/user/work", appPage);
    ASSERT_TRUE(r) << expected;
    EXPECT_EQ(*r, expected);
  }
}
