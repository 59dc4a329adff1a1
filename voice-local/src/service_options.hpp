#pragma once
// Command-line options of zorva-voice-local.
#include <cstddef>
#include <string>
#include <vector>

#include "outcome.hpp"

namespace voice_local {

struct ServiceOptions {
  int port = 8787;  // 0: the system picks a free port, printed on the first line
  std::string basePath = "/api";
  std::vector<std::string> allowedOrigins{"zorva://localhost"};
  size_t maxBodyBytes = 25u << 20;
  int readTimeoutSeconds = 10;
  double maxAudioSeconds = 60;
  int threads = 4;
  std::string modelDir;
  bool showHelp = false;
};

std::string usage_text();

// Fails (status 2, as a command-line error) with a reason naming the option.
Outcome<ServiceOptions> parse_service_options(int argc, const char* const* argv,
                                              std::string defaultModelDir);

}  // namespace voice_local
