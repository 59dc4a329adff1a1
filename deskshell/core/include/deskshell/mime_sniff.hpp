#pragma once
// Content sniffing for bodies whose type is unknown: the HTML signatures of
// the WHATWG MIME Sniffing standard and the magic numbers of common images,
// audio, video, fonts and archives. Anything else is not recognised.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace deskshell {

// The sniffed type, or nothing when the body matches no signature (which
// the standard would report as text/plain or a generic binary type).
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> body) noexcept;

}  // namespace deskshell
