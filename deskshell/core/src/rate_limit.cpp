#include "deskshell/rate_limit.hpp"

#include <algorithm>

namespace deskshell {

RateLimiter::RateLimiter(std::size_t burst, Clock::duration interval, Now now)
    : burst_(burst), interval_(interval), now_(std::move(now)) {}

bool RateLimiter::admit(std::string_view key) {
  if (burst_ == 0) return false;
  const Clock::time_point now = now_();
  auto it = full_.find(key);
  const Clock::time_point debt = it == full_.end() ? now : std::max(it->second, now);
  // Each admitted event adds one interval of debt; up to burst - 1 intervals
  // of debt may be outstanding when the next one comes.
  if (debt - now > interval_ * static_cast<Clock::rep>(burst_ - 1)) return false;
  if (it == full_.end())
    full_.emplace(std::string(key), debt + interval_);
  else
    it->second = debt + interval_;
  return true;
}

void RateLimiter::forget(std::string_view key) {
  if (auto it = full_.find(key); it != full_.end()) full_.erase(it);
}

}  // namespace deskshell
