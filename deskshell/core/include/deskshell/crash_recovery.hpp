#pragma once
// What a window does when the engine's web process behind its web view dies
// (killed, out of memory, a crash in the engine): reload its start page once,
// and if the process dies again soon after, stop reloading and show a plain
// error page with a retry button, so a page that crashes the engine on load
// cannot keep the machine busy restarting it. The clock is injected so tests
// need no sleeping.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace deskshell {

enum class CrashAction { ReloadStartPage, ShowErrorPage };

class CrashRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // A second crash within `window` of the last reload shows the error page.
  explicit CrashRecovery(Clock::duration window = std::chrono::seconds(30), Now now = Clock::now);

  CrashAction on_crash();
  // The user asked to try again from the error page: the next crash reloads
  // once more only if it comes after `window`.
  void on_retry();

 private:
  Clock::duration window_;
  Now now_;
  std::optional<Clock::time_point> lastReload_;
};

// The engine's reason as a log line ("the web process of web view main was
// killed; reloading its start page").
std::string crash_log_text(std::string_view webViewLabel, std::string_view reason,
                           CrashAction action);

// A self-contained page (no scripts from anywhere, no network) saying the
// page stopped working, with a button that loads `retryUrl`.
std::string crash_error_page(std::string_view retryUrl);

}  // namespace deskshell
