#pragma once
// The three request forms of a converse call, read from the JSON body:
//   greeting  {"text":""}
//   text      {"session_id":"…","text":"…"}
//   audio     {"session_id":"…","audio_base64":"…","mime_type":"audio/mp4"}
#include <string>
#include <string_view>
#include <variant>

#include "outcome.hpp"

namespace voice_local {

struct GreetingRequest {};

struct TextRequest {
  std::string sessionId;
  std::string text;
};

struct AudioRequest {
  std::string sessionId;
  std::string audioBase64;
  std::string mimeType;
};

using ConverseRequest = std::variant<GreetingRequest, TextRequest, AudioRequest>;

inline constexpr size_t kMaxSessionIdBytes = 256;
inline constexpr int kMaxJsonDepth = 32;

// A cheap scan before parsing: brackets outside strings, counted.
bool json_nests_deeper_than(std::string_view text, int maxDepth);

// Fails with 400 and a reason naming the offending field.
Outcome<ConverseRequest> parse_converse_request(std::string body);

}  // namespace voice_local
