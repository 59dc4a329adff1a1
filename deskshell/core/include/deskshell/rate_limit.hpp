#pragma once
// Caps how often something may happen per key (for instance, how many links
// one page may hand to the desktop): a burst of up to `burst` events, then
// one event per `interval` (a token bucket, kept as the time at which the
// bucket would be full again). The clock is injected so tests need no
// sleeping.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace deskshell {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  RateLimiter(std::size_t burst, Clock::duration interval, Now now = Clock::now);

  // Records one event for `key` and returns true when it stays within the
  // limit. A refused event is not recorded, so a caller that keeps trying
  // gets through again as soon as the bucket has refilled.
  bool admit(std::string_view key);
  // Drops what is known about `key` (its web view went away).
  void forget(std::string_view key);

 private:
  std::size_t burst_;
  Clock::duration interval_;
  Now now_;
  std::map<std::string, Clock::time_point, std::less<>> full_;  // per key: when there is no debt
};

}  // namespace deskshell
