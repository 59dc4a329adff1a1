/*
 * Drives CrashRecovery through a clock lambda that reads the local now, so each step can set the
 * exact time between crashes. The tests also check the log sentence built by crash_log_text and
 * the HTML built by crash_error_page.
 */
#include <gtest/gtest.h>

#include <deskshell/crash_recovery.hpp>

using namespace deskshell;
using namespace std::chrono_literals;

TEST(CrashRecovery, ReloadsOnceThenShowsTheErrorPageUntilARetry) {
  // The clock starts one hour past the epoch so that later time points can be compared against the
  // 30s window.
  auto now = CrashRecovery::Clock::time_point{} + 1h;
  CrashRecovery recovery(30s, [&now] { return now; });
  EXPECT_EQ(recovery.on_crash(), CrashAction::ReloadStartPage);
  now += 5s;
  // Five seconds after a reload, a second crash falls inside the 30s window and gives the error
  // page instead of another reload.
  EXPECT_EQ(recovery.on_crash(), CrashAction::ShowErrorPage) << "a second crash soon after";
  now += 1s;
  EXPECT_EQ(recovery.on_crash(), CrashAction::ShowErrorPage) << "and no reload while it lasts";
  // on_retry does not clear the window: a crash two seconds later still shows the error page.
  recovery.on_retry();
  now += 2s;
  EXPECT_EQ(recovery.on_crash(), CrashAction::ShowErrorPage) << "crashing right after a retry";
  // The previous crash was at +8s and this one is at +39s, 31s later and past the 30s window, so
  // it counts as a new first crash and reloads.
  now += 31s;
  EXPECT_EQ(recovery.on_crash(), CrashAction::ReloadStartPage) << "a crash long after is new";
  now += 29s;
  EXPECT_EQ(recovery.on_crash(), CrashAction::ShowErrorPage);
}

TEST(CrashRecovery, LogLineAndErrorPage) {
  EXPECT_EQ(crash_log_text("main", "was killed", CrashAction::ReloadStartPage),
            "the web process of web view main was killed; reloading its start page");
  EXPECT_EQ(crash_log_text("main", "crashed", CrashAction::ShowErrorPage),
            "the web process of web view main crashed; it ended twice in a short time, showing "
            "the error page");
  // The & and the quotes in the start URL must come out as &amp; and &quot; inside the retry
  // link's href, so the attribute cannot be broken open.
  const std::string page = crash_error_page("zorva://localhost/index.html?a=1&b=\"2\"");
  EXPECT_NE(
      page.find("<a id=\"retry\" href=\"zorva://localhost/index.html?a=1&amp;b=&quot;2&quot;\">"
                "Try again</a>"),
      std::string::npos)
      << page;
  // The page offers retry only as a plain link and must carry no script element.
  EXPECT_EQ(page.find("<script"), std::string::npos);
}
