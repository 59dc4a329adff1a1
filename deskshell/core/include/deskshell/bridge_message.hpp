#pragma once
// The wire form of one page-to-native call, as the page-side bridge sends it:
//   {"key": "<per-run key>", "cmd": "<command>", "args": <JSON value>}
// or, for a body of raw bytes, "bytes": "<standard base64>" instead of "args".
// The text comes from any frame of the page, so it is treated as hostile:
// size and nesting are bounded before the JSON reader sees it, and the key is
// compared in constant time.
#include <cstddef>
#include <string>
#include <string_view>

#include "deskshell/invocation.hpp"
#include "deskshell/result.hpp"

namespace deskshell {

inline constexpr std::size_t kMaxBridgeMessageBytes = std::size_t{16} << 20;
inline constexpr int kMaxBridgeJsonDepth = 128;

struct BridgeMessage {
  std::string command;
  CallArgs args;
};

// True when a and b hold the same bytes. The time taken depends on the
// lengths only, never on where the texts differ.
bool constant_time_equals(std::string_view a, std::string_view b) noexcept;

// Fails when arrays and objects nest deeper than maxDepth. Scans without
// recursion, so any input is safe to check.
Result<void> check_json_depth(std::string_view text, int maxDepth);

// Standard base64 with padding (RFC 4648, section 4); white space refused.
Result<Bytes> decode_base64(std::string_view text);

Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view expectedKey);

}  // namespace deskshell
