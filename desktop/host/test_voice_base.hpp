#pragma once
// Test builds only (ZORVA_AUTOMATION): lets the end-to-end tests point the
// shell page at a voice service of their own. Shipped builds contain none of
// this.
#ifdef ZORVA_AUTOMATION

#include <optional>
#include <string>

namespace zorva {

// A document-start script that replaces the shell page's voice service base
// with the value of ZORVA_TEST_VOICE_URL; nothing when the variable is unset
// or empty.
std::optional<std::string> test_voice_base_script();

}  // namespace zorva

#endif
