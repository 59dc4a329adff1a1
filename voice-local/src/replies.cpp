/*
 * Builds the text the service speaks back: compose() echoes the trimmed input, cut to
 * kMaxEchoBytes, after a lead, then adds the answer for the intent that detect_intent() finds in
 * it. The caller supplies the local time and its own previous reply, which only the Repeat answer
 * uses. command_phrases() is the fixed phrase list passed to Recognizer::load, and every phrase in
 * it maps to a non-None intent here.
 */
#include "replies.hpp"

#include <cctype>
#include <cstdio>
#include <vector>

namespace voice_local {
namespace {

// Echoes are cut so that a long message cannot make synthesis run for long.
constexpr size_t kMaxEchoBytes = 200;

// Any character that is not alphanumeric or an apostrophe ends a word, so "What's the TIME?" gives
// {"what's", "the", "time"}; empty or punctuation-only text gives no words.
std::vector<std::string> lower_words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '\'') {
      current += static_cast<char>(std::tolower(u));
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

bool has_word(const std::vector<std::string>& words, std::string_view w) {
  for (const auto& x : words)
    if (x == w) return true;
  return false;
}

// The two words must be adjacent and in this order: "that again" matches, "again that" does not.
bool has_pair(const std::vector<std::string>& words, std::string_view a, std::string_view b) {
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == a && words[i + 1] == b) return true;
  return false;
}

// None yields an empty string, which tells compose() to add nothing after the echo.
std::string intent_answer(Intent intent, std::tm localNow, std::string_view previousReply) {
  switch (intent) {
    case Intent::Greeting:
      return "Hello! Nice to hear you.";
    case Intent::Time:
      return time_sentence(localNow);
    case Intent::Help:
      return "I am the local test voice of Zorva Code. I repeat what I understood, tell you the "
             "time, say hello back, say my last answer again, and stop when you say stop.";
    case Intent::Repeat:
      if (previousReply.empty()) return "I have not said anything yet.";
      return "I said: " + std::string(previousReply);
    case Intent::Stop:
      return "Okay, I stopped.";
    case Intent::None:
      break;
  }
  return {};
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string compose(std::string_view lead, std::string_view said, std::tm localNow,
                    std::string_view previousReply) {
  std::string reply = std::string(lead) + shorten_utf8(trim(said), kMaxEchoBytes) + ".";
  const std::string answer = intent_answer(detect_intent(said), localNow, previousReply);
  if (!answer.empty()) reply += " " + answer;
  return reply;
}

}  // namespace

// A function-local static, built on first call and shared afterwards; the phrases stay lower-case
// dictionary words because the recogniser's grammar is built from them.
const std::vector<std::string>& command_phrases() {
  static const std::vector<std::string> phrases{
      // greetings
      "hello", "hello there", "hi", "hi there", "hey there", "good morning", "good afternoon",
      "good evening",
      // the time
      "what time is it", "what is the time", "tell me the time", "what's the time",
      // help and what it can do
      "help", "help me", "i need help", "what can you do",
      // repeat the last answer
      "repeat that", "say that again", "repeat", "can you repeat that",
      // stop
      "stop", "stop talking", "be quiet", "cancel"};
  return phrases;
}

// The checks run in a fixed order and the first match wins: "can you repeat that" is Repeat, not
// Help, and "stop, what time is it" is Time.
Intent detect_intent(std::string_view text) {
  const auto words = lower_words(text);
  if (has_word(words, "time") || has_word(words, "o'clock")) return Intent::Time;
  if (has_word(words, "repeat") || has_pair(words, "that", "again")) return Intent::Repeat;
  if (has_word(words, "stop") || has_word(words, "cancel") || has_pair(words, "be", "quiet"))
    return Intent::Stop;
  if (has_word(words, "help") || has_pair(words, "can", "you")) return Intent::Help;
  for (std::string_view w : {"hello", "hi", "hey", "greetings", "morning", "afternoon", "evening"})
    if (has_word(words, w)) return Intent::Greeting;
  return Intent::None;
}

std::string greeting_reply() {
  return "Hello, I am Zorva, running locally on this computer. Ask me what time it is, or say "
         "help.";
}

std::string reply_to_transcript(std::string_view transcript, std::tm localNow,
                                std::string_view previousReply) {
  // A transcript of only spaces, tabs or line breaks counts as nothing understood.
  if (trim(transcript).empty()) {
    return "Sorry, I did not understand anything. Please try again and speak a little closer to "
           "the microphone.";
  }
  return compose("I heard: ", transcript, localNow, previousReply);
}

std::string reply_to_text(std::string_view text, std::tm localNow, std::string_view previousReply) {
  return compose("You wrote: ", text, localNow, previousReply);
}

std::string time_sentence(std::tm localNow) {
  // Hour 0 becomes 12 AM and 12 stays 12 PM; 13:05 gives "It is 1:05 PM."
  int hour = localNow.tm_hour % 12;
  if (hour == 0) hour = 12;
  char text[32];
  std::snprintf(text, sizeof text, "It is %d:%02d %s.", hour, localNow.tm_min,
                localNow.tm_hour < 12 ? "AM" : "PM");
  return text;
}

std::string shorten_utf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  size_t cut = maxBytes;
  // Step back over continuation bytes (10xxxxxx) to the start of a character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\xE2\x80\xA6";
}

}  // namespace voice_local
