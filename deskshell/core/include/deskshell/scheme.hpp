#pragma once
// A request on one of the shell's own URI schemes and its answer. The backend
// turns these into the engine's scheme-request calls; handlers stay portable.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace deskshell {

struct SchemeRequest {
  std::string uri;     // as the engine reports it: query and fragment included, not decoded
  std::string method;  // "GET" for navigations and plain fetches
};

struct SchemeResponse {
  int status = 200;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included
  std::vector<std::uint8_t> body;
};

using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;

}  // namespace deskshell
