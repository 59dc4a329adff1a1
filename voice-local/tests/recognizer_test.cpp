#include "recognizer.hpp"

#include <gtest/gtest.h>

namespace voice_local {
namespace {

TEST(Recognizer, GrammarHoldsEveryPhraseAsAnAlternative) {
  const std::string grammar = command_grammar({"what time is it", "stop"});
  EXPECT_EQ(grammar.rfind("#JSGF V1.0;", 0), 0u);
  EXPECT_NE(grammar.find("( what time is it | stop )"), std::string::npos) << grammar;
}

TEST(Recognizer, BelievesAPhraseOnlyWhenItExplainsTheSoundAlmostAsWellAsFreePhones) {
  RecognitionDetails said;
  said.command.words = "what time is it";
  said.commandMargin = 2.0;
  EXPECT_TRUE(command_believed(said));

  RecognitionDetails forced = said;  // a phrase forced onto other speech
  forced.commandMargin = -30.0;
  EXPECT_FALSE(command_believed(forced));

  RecognitionDetails none;  // no path reached the grammar's end
  none.commandMargin = 5.0;
  EXPECT_FALSE(command_believed(none));
}

}  // namespace
}  // namespace voice_local
