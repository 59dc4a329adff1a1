/*
 * Tests the fixed replies: intent detection, the twelve-hour time sentence, the echo prefixes for
 * spoken and typed turns, repeat and stop, coverage of every command phrase, and shortening on
 * UTF-8 boundaries.
 */
#include "replies.hpp"

#include <gtest/gtest.h>

namespace voice_local {
namespace {

// Only hour and minute are set; every other field of the tm is zero.
std::tm at(int hour, int minute) {
  std::tm t{};
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

// Matching ignores case and punctuation, yet "timeline" and "this" stay None, so "time" and "hi"
// are not matched inside longer words.
TEST(Replies, DetectsTheFixedIntents) {
  // (words, intent)
  const std::pair<const char*, Intent> cases[] = {
      {"what time is it", Intent::Time},
      {"What's the TIME?", Intent::Time},
      {"hello", Intent::Greeting},
      {"hey zorva", Intent::Greeting},
      {"help me", Intent::Help},
      {"what can you do", Intent::Help},
      {"repeat that", Intent::Repeat},
      {"say that again", Intent::Repeat},
      {"stop", Intent::Stop},
      {"be quiet", Intent::Stop},
      {"open the file", Intent::None},
      {"", Intent::None},
      {"timeline", Intent::None},
      {"this", Intent::None},
  };
  for (const auto& [words, intent] : cases) EXPECT_EQ(detect_intent(words), intent) << words;
}

// Hour 0 reads as 12 AM and hour 12 as 12 PM; minutes always have two digits, hours have no
// padding.
TEST(Replies, TellsTheTimeOnATwelveHourClock) {
  // (hour, minute, sentence)
  const std::tuple<int, int, const char*> cases[] = {{0, 5, "It is 12:05 AM."},
                                                     {9, 30, "It is 9:30 AM."},
                                                     {12, 0, "It is 12:00 PM."},
                                                     {23, 59, "It is 11:59 PM."}};
  for (const auto& [hour, minute, sentence] : cases)
    EXPECT_EQ(time_sentence(at(hour, minute)), sentence);
}

TEST(Replies, EchoesWhatWasUnderstood) {
  EXPECT_EQ(reply_to_transcript("what time is it", at(15, 4)),
            "I heard: what time is it. It is 3:04 PM.");
  EXPECT_EQ(reply_to_transcript("open the file", at(15, 4)), "I heard: open the file.");
  EXPECT_EQ(reply_to_text("  hi  ", at(15, 4)), "You wrote: hi. Hello! Nice to hear you.");
  EXPECT_EQ(reply_to_transcript("", at(15, 4)).rfind("Sorry, I did not understand", 0), 0u);
}

TEST(Replies, EveryCommandPhraseIsItsIntent) {
  // The recogniser listens for exactly these phrases first: each must lead to an answer.
  for (const auto& phrase : command_phrases())
    EXPECT_NE(detect_intent(phrase), Intent::None) << phrase;
}

TEST(Replies, RepeatsTheLastAnswerAndStops) {
  EXPECT_EQ(reply_to_transcript("repeat that", at(15, 4), "It is 3:03 PM."),
            "I heard: repeat that. I said: It is 3:03 PM.");
  // Without a previous reply, a repeat request says that nothing has been said yet.
  EXPECT_EQ(reply_to_text("say that again", at(15, 4)),
            "You wrote: say that again. I have not said anything yet.");
  EXPECT_EQ(reply_to_transcript("stop", at(15, 4)), "I heard: stop. Okay, I stopped.");
}

TEST(Replies, ShortensOnCharacterBoundaries) {
  EXPECT_EQ(shorten_utf8("abc", 3), "abc");
  // The cut keeps maxBytes bytes of text and then adds the ellipsis, so "abcd" at 3 gives "abc"
  // followed by the three ellipsis bytes.
  EXPECT_EQ(shorten_utf8("abcd", 3), "abc\xE2\x80\xA6");
  // "é" is two bytes; a cut through it backs off to before it.
  EXPECT_EQ(shorten_utf8("a\xC3\xA9z", 2), "a\xE2\x80\xA6");
}

}  // namespace
}  // namespace voice_local
