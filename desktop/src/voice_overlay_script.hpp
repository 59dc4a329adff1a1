#pragma once

#include <string_view>

namespace zorva {

// The voice overlay page script (desktop/src/main and desktop/src/voice-overlay),
// bundled at build time and compiled in as UTF-8 text. The main window attaches
// it as a main-frame-only script that runs at document start.
extern const std::string_view voice_overlay_script;

}  // namespace zorva
