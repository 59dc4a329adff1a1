#pragma once
// Standard base64 (RFC 4648, section 4) with padding. Decoding is strict: the
// page always sends padded standard base64, so anything else is a client bug
// that deserves a clear error rather than a guess.
#include <optional>
#include <string>
#include <string_view>

namespace voice_local {

std::string base64_encode(std::string_view bytes);

// Returns nothing when the text is not padded standard base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace voice_local
