#include "recognizer.hpp"

#include <gtest/gtest.h>

namespace voice_local {
namespace {

TEST(Recognizer, GrammarHoldsEveryPhraseAsAnAlternative) {
  const std::string grammar = command_grammar({"what time is it", "stop"});
  EXPECT_EQ(grammar.rfind("#JSGF V1.0;", 0), 0u);
  EXPECT_NE(grammar.find("( what time is it | stop )"), std::string::npos) << grammar;
}

TEST(Recognizer, CommandWordsMayLeaveTheirFinalStopUnreleased) {
  // (dictionary pronunciation, variant or "" when it gets none)
  const std::pair<const char*, const char*> cases[] = {
      {"HH EH L P", "HH EH L"},  // help
      {"S T AA P", "S T AA"},    // stop
      {"W AH T", "W AH"},        // what
      {"K W AY AH T", ""},       // quiet: two syllables
      {"R IH P IY T", ""},       // repeat
      {"IH T", ""},              // it: a lone vowel would fit almost any sound
      {"HH AH L OW", ""},        // hello: no final stop
      {"T AY M", ""},            // a stop that is not final
      {"K AE N S AH L", ""},     // cancel
      {"T", ""},
      {"", ""},
  };
  for (const auto& [phones, variant] : cases) {
    const auto made = without_unreleased_final_stop(phones);
    EXPECT_EQ(made.value_or(""), variant) << phones;
  }
}

TEST(Recognizer, BelievesAPhraseOnlyWhenItExplainsTheSoundAlmostAsWellAsFreePhones) {
  RecognitionDetails said;
  said.command.words = "what time is it";
  said.commandMargin = 2.0;
  EXPECT_TRUE(command_believed(said));

  RecognitionDetails forced = said;  // a phrase forced onto other speech
  forced.commandMargin = -40.0;
  EXPECT_FALSE(command_believed(forced));

  RecognitionDetails none;  // no path reached the grammar's end
  none.commandMargin = 5.0;
  EXPECT_FALSE(command_believed(none));
}

}  // namespace
}  // namespace voice_local
