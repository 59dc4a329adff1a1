/*
 * Implements two access checks: allows compares an Origin exactly with each configured origin, and
 * is_loopback_host accepts only two host names with an optional numeric port.
 */
#include "cors_policy.hpp"

namespace voice_local {

bool CorsPolicy::allows(std::string_view origin) const {
  for (const auto& allowed : allowed_)
    if (origin == allowed) return true;
  return false;
}

bool is_loopback_host(std::string_view host) {
  std::string_view name = host;
  // The port after the last colon must be all digits, so "[::1]:8080" leaves the name "[::1]" and
  // is refused.
  if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    name = host.substr(0, colon);
  }
  return name == "127.0.0.1" || name == "localhost";
}

}  // namespace voice_local
