/*
 * Tests that a Reply answers its callback once. Copies share the answered state, the first resolve
 * or reject wins, resolve sends its value as JSON text, and a Reply destroyed unanswered rejects.
 */
#include <gtest/gtest.h>

#include <deskshell/invocation.hpp>

using deskshell::Reply;

TEST(Reply, AnswersExactlyOnceAcrossCopies) {
  std::vector<std::pair<bool, std::string>> answers;
  Reply reply([&](bool ok, std::string payload) { answers.emplace_back(ok, std::move(payload)); });
  Reply copy = reply;
  copy.resolve({{"a", 1}});
  reply.reject("late");
  copy.resolve(2);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].first);
  EXPECT_EQ(answers[0].second, R"({"a":1})");
  EXPECT_TRUE(reply.answered());
}

TEST(Reply, DroppedReplyRejectsInsteadOfHanging) {
  std::vector<std::pair<bool, std::string>> answers;
  {
    Reply reply(
        [&](bool ok, std::string payload) { answers.emplace_back(ok, std::move(payload)); });
  }
  // Leaving the scope without an answer triggered the rejection.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].first);
}

TEST(Reply, InvalidUtf8InAValueStillAnswers) {
  std::string got;
  Reply reply([&](bool, std::string payload) { got = std::move(payload); });
  // The invalid byte is replaced, so the JSON string still forms and the callback still runs.
  reply.resolve(
      std::string("a\xff"
                  "b"));
  EXPECT_EQ(got,
            "\"a\xEF\xBF\xBD"
            "b\"");
}
