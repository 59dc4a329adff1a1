#pragma once
// What the local assistant says. Deliberately small and honest: it repeats
// what it understood and answers a few fixed questions, so a developer can
// tell a real round trip from a canned answer.
#include <ctime>
#include <string>
#include <string_view>

namespace voice_local {

enum class Intent { None, Greeting, Time, Help };

Intent detect_intent(std::string_view words);

std::string greeting_reply();

// A spoken turn: `transcript` is what the recogniser understood (may be empty).
std::string reply_to_transcript(std::string_view transcript, std::tm localNow);

// A typed turn.
std::string reply_to_text(std::string_view text, std::tm localNow);

// "It is 3:04 PM."
std::string time_sentence(std::tm localNow);

// Cuts a UTF-8 text to at most `maxBytes` bytes on a character boundary,
// marking the cut with an ellipsis.
std::string shorten_utf8(std::string_view text, size_t maxBytes);

}  // namespace voice_local
