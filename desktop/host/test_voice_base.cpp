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
  // The script declares one function, kept out of the page's globals by the
  // function around it; the base goes in as a JSON string (ASCII only, replacing
  // invalid UTF-8), so no value can break out of it.
  const std::string literal = nlohmann::json(std::string(url))
                                  .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  return "(function () {\n" + std::string(voice_base_override_script) + "overrideVoiceBase(" +
         literal + ");\n})();\n";
}

}  // namespace zorva
