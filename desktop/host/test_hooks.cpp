#include "test_hooks.hpp"

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

namespace zorva {

// desktop/host/automation/voice-base-override.js, compiled in.
extern const std::string_view voice_base_override_script;

namespace {

std::optional<std::string> voice_base_script(const char* url) {
  if (url == nullptr || *url == '\0') return std::nullopt;
  // The base goes in as a JSON string (ASCII only, replacing invalid UTF-8),
  // so no value can break out of it.
  const std::string literal = nlohmann::json(std::string(url))
                                  .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  // The script declares one function, kept out of the page's globals by the
  // function around it.
  return "(function () {\n" + std::string(voice_base_override_script) + "overrideVoiceBase(" +
         literal + ");\n})();\n";
}

}  // namespace

TestHooks read_test_hooks(int argc, char** argv) {
  TestHooks hooks;
  hooks.remoteControl.browserName = "zorva-code-desktop";
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) hooks.remoteControl.enabled = true;
  hooks.remoteControl.reportFirstPaint = std::getenv("DESKSHELL_REPORT_FIRST_PAINT") != nullptr;
  hooks.remoteControl.realCaptureDevices = std::getenv("DESKSHELL_REAL_CAPTURE_DEVICES") != nullptr;
  const char* empty = std::getenv("ZORVA_TEST_EMPTY_WINDOW_LIST");
  hooks.emptyWindowList = empty && *empty == '1';
  const char* dropsOff = std::getenv("ZORVA_TEST_FILE_DROPS_OFF");
  hooks.fileDropsOff = dropsOff && *dropsOff == '1';
  hooks.voiceBaseScript = voice_base_script(std::getenv("ZORVA_TEST_VOICE_URL"));
  return hooks;
}

}  // namespace zorva
