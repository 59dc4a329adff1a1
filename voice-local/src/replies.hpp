#pragma once
// What the local assistant says. Deliberately small and honest: it repeats
// what it understood and answers a few fixed questions, so a developer can
// tell a real round trip from a canned answer.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace voice_local {

enum class Intent { None, Greeting, Time, Help, Repeat, Stop };

// The spoken forms of the intents the recogniser listens for first, in the
// recogniser dictionary's words. Each one is detected as its intent.
const std::vector<std::string>& command_phrases();

Intent detect_intent(std::string_view words);

std::string greeting_reply();

// A spoken turn: `transcript` is what the recogniser understood (may be empty).
// `previousReply` is what "repeat that" repeats (empty before the first answer).
std::string reply_to_transcript(std::string_view transcript, std::tm localNow,
                                std::string_view previousReply = {});

// A typed turn.
std::string reply_to_text(std::string_view text, std::tm localNow,
                          std::string_view previousReply = {});

// "It is 3:04 PM."
std::string time_sentence(std::tm localNow);

// Cuts a UTF-8 text to at most `maxBytes` bytes on a character boundary,
// marking the cut with an ellipsis.
std::string shorten_utf8(std::string_view text, size_t maxBytes);

}  // namespace voice_local
