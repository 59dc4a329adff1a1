/*
 * Tests parse_converse_request: which bodies become a GreetingRequest, a TextRequest or an
 * AudioRequest; that each refused body gives status 400 with a reason containing the expected
 * words; and that the nesting scan ignores brackets inside strings.
 */
#include "converse_request.hpp"

#include <gtest/gtest.h>

namespace voice_local {
namespace {

TEST(ConverseRequest, ReadsTheThreeForms) {
  // Empty text with no session_id is the greeting form; non-empty text needs a session_id, as the
  // refused cases show.
  auto greeting = parse_converse_request(R"({"text":""})");
  ASSERT_TRUE(greeting.ok());
  EXPECT_TRUE(std::holds_alternative<GreetingRequest>(greeting.value()));

  auto text = parse_converse_request(R"({"session_id":"s1","text":"hello"})");
  ASSERT_TRUE(text.ok());
  const auto& t = std::get<TextRequest>(text.value());
  EXPECT_EQ(t.sessionId, "s1");
  EXPECT_EQ(t.text, "hello");

  auto audio = parse_converse_request(
      R"({"session_id":"s1","audio_base64":"QUJD","mime_type":"audio/webm;codecs=opus"})");
  ASSERT_TRUE(audio.ok());
  const auto& a = std::get<AudioRequest>(audio.value());
  EXPECT_EQ(a.audioBase64, "QUJD");
  EXPECT_EQ(a.mimeType, "audio/webm;codecs=opus");
}

// The exponent-overflow number is refused as malformed JSON, the 300-character session_id exceeds
// the 256 limit, and the last two cases fail on depth: one is 100000 bare brackets, the other 41
// levels inside an object.
TEST(ConverseRequest, RefusesBadBodiesNamingTheProblem) {
  // (body, words of the reason)
  const std::pair<std::string, const char*> cases[] = {
      {"", "malformed JSON"},
      {"{\"text\":", "malformed JSON"},
      {"[]", "JSON object"},
      {R"({"text":111111e11111111})", "malformed JSON"},
      {"null", "JSON object"},
      {"{}", "missing field: text or audio_base64"},
      {R"({"text":null})", "text must be a JSON string"},
      {R"({"text":"hi"})", "missing field: session_id"},
      {R"({"session_id":"","text":"hi"})", "session_id must not be empty"},
      {R"({"session_id":7,"text":"hi"})", "session_id must be a JSON string"},
      {R"({"session_id":")" + std::string(300, 'x') + R"(","text":"hi"})", "longer than 256"},
      {R"({"session_id":"s","audio_base64":1,"mime_type":"audio/mp4"})", "audio_base64 must be"},
      {R"({"session_id":"s","audio_base64":"QUJD"})", "missing field: mime_type"},
      // Refused by the depth scan before the JSON reader sees it.
      {std::string(100000, '['), "nests deeper than 32 levels"},
      {R"({"a":)" + std::string(40, '{') + std::string(40, '}') + "}", "nests deeper than 32"},
  };
  for (const auto& [body, reason] : cases) {
    auto parsed = parse_converse_request(body);
    ASSERT_FALSE(parsed.ok()) << body.substr(0, 60);
    EXPECT_EQ(parsed.failure().status, 400);
    EXPECT_NE(parsed.failure().reason.find(reason), std::string::npos) << parsed.failure().reason;
  }
}

TEST(ConverseRequest, DepthScanCountsOnlyBracketsOutsideStrings) {
  const std::string brackets(1000, '[');
  // The 1000 '[' sit inside the text string and are followed by an escaped quote that must not end
  // it; the parsed text keeps both.
  auto parsed = parse_converse_request(R"({"session_id":"s","text":")" + brackets + R"(\""})");
  ASSERT_TRUE(parsed.ok()) << parsed.failure().reason;
  EXPECT_EQ(std::get<TextRequest>(parsed.value()).text, brackets + "\"");
  // Exactly 32 levels is not deeper than 32; a 33rd opening bracket is, even with no closing
  // brackets at all.
  EXPECT_FALSE(json_nests_deeper_than(std::string(32, '[') + std::string(32, ']'), 32));
  EXPECT_TRUE(json_nests_deeper_than(std::string(33, '['), 32));
}

}  // namespace
}  // namespace voice_local
