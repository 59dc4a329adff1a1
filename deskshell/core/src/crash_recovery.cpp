/*
 * Decides how a web view reacts when its web process ends. CrashRecovery reloads the start page on
 * a crash unless the last reload was within the window, when it asks for the error page instead;
 * crash_log_text describes the choice and crash_error_page builds a static page whose link loads
 * the retry URL. on_retry records a retry as a reload, so a crash soon after it shows the error
 * page again.
 */
#include "deskshell/crash_recovery.hpp"

namespace deskshell {
namespace {

// The URL goes into a double-quoted href, so the characters that are special in HTML text and
// attributes are escaped.
std::string html_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// Time comes from the passed-in source, so the window is measured against whatever clock it reads.
CrashRecovery::CrashRecovery(Clock::duration window, Now now)
    : window_(window), now_(std::move(now)) {}

CrashAction CrashRecovery::on_crash() {
  const Clock::time_point now = now_();
  // With a 10 s window: a crash at 0 reloads and records 0, one at 4 shows the error page and
  // leaves 0, one at 12 reloads again; the window counts from the last reload, not the last crash.
  if (lastReload_ && now - *lastReload_ < window_) return CrashAction::ShowErrorPage;
  lastReload_ = now;
  return CrashAction::ReloadStartPage;
}

void CrashRecovery::on_retry() {
  lastReload_ = now_();
}

std::string crash_log_text(std::string_view webViewLabel, std::string_view reason,
                           CrashAction action) {
  return "the web process of web view " + std::string(webViewLabel) + " " + std::string(reason) +
         (action == CrashAction::ReloadStartPage
              ? "; reloading its start page"
              : "; it ended twice in a short time, showing the error page");
}

std::string crash_error_page(std::string_view retryUrl) {
  // The button is a link: it works without any script, and the retry is a
  // fresh load of the start page.
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Page stopped</title>"
         "<style>body{font:15px/1.5 sans-serif;margin:0;display:flex;align-items:center;"
         "justify-content:center;height:100vh;background:#f4f4f5;color:#18181b}"
         "main{text-align:center;max-width:28em}"
         "a{display:inline-block;margin-top:1em;padding:.5em 1.5em;border-radius:6px;"
         "background:#18181b;color:#fff;text-decoration:none}</style></head><body><main>"
         "<h1>The page stopped working</h1>"
         "<p>The page's process ended unexpectedly twice in a short time.</p>"
         "<a id=\"retry\" href=\"" +
         html_escaped(retryUrl) + "\">Try again</a></main></body></html>";
}

}  // namespace deskshell
