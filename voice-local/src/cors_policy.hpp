#pragma once
// Which browser origins may call the service. The application page runs on
// zorva://localhost (WebKitGTK sends exactly that Origin for the app's secure,
// CORS-enabled scheme); other origins are added by option. Allowed origins are
// echoed one by one: never "*", so a page elsewhere cannot read the answers.
#include <string>
#include <string_view>
#include <vector>

namespace voice_local {

inline constexpr std::string_view kApplicationOrigin = "zorva://localhost";

class CorsPolicy {
 public:
  explicit CorsPolicy(std::vector<std::string> allowedOrigins)
      : allowed_(std::move(allowedOrigins)) {}

  bool allows(std::string_view origin) const;

 private:
  std::vector<std::string> allowed_;
};

// A request's Host must name this machine's loopback interface, so that a web
// page whose domain is rebound to 127.0.0.1 cannot talk to the service as if it
// were its own origin.
bool is_loopback_host(std::string_view hostHeader);

}  // namespace voice_local
