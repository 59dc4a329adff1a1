#include "test_voice_base.hpp"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

namespace zorva {

// desktop/host/automation/voice-base-override.js, compiled in.
extern const std::string_view voice_base_override_script;

std::optional<std::string> test_voice_base_script() {
  const char* url = std::getenv("ZORVA_TEST_VOICE_URL");
  if (url == nullptr || *url == '\0') return std::nullopt;
  // The script is a function expression; the base goes in as a JSON string
  // (ASCII only, replacing invalid UTF-8), so no value can break out of it.
  const std::string literal = nlohmann::json(std::string(url))
                                  .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  return std::string(voice_base_override_script) + "(" + literal + ");\n";
}

}  // namespace zorva
