/*
 * Tests parse_bridge_message, which turns JSON text from the page into a command and its arguments
 * after checking a shared key, together with the helpers it uses. The arguments come back as a
 * variant: JSON from "args", or decoded bytes when "bytes" is given. Every failure is an error
 * result whose message the tests match exactly, so changing any message text breaks them.
 */
#include <gtest/gtest.h>

#include <deskshell/bridge_message.hpp>
#include <string>

using namespace deskshell;

namespace {
// The 32-character key every test message must carry.
const std::string kKey = "0123456789abcdef0123456789abcdef";

// Builds {"key":"<kKey>",<rest>}, so each test writes only the members after the key.
std::string message(const std::string& rest) {
  return R"({"key":")" + kKey + R"(",)" + rest + "}";
}
}  // namespace

TEST(BridgeMessage, ReadsCommandAndArguments) {
  auto m = parse_bridge_message(message(R"("cmd":"greet","args":{"name":"Ada"})"), kKey);
  ASSERT_TRUE(m.ok()) << m.error().message;
  EXPECT_EQ(m->command, "greet");
  EXPECT_EQ(std::get<nlohmann::json>(m->args), nlohmann::json({{"name", "Ada"}}));
}

TEST(BridgeMessage, MissingArgumentsAreAnEmptyObject) {
  auto m = parse_bridge_message(message(R"("cmd":"greet")"), kKey);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(std::get<nlohmann::json>(m->args), nlohmann::json::object());
}

TEST(BridgeMessage, BytesBodyIsDecoded) {
  auto m = parse_bridge_message(message(R"("cmd":"greet","bytes":"AAEC/w==")"), kKey);
  ASSERT_TRUE(m.ok()) << m.error().message;
  EXPECT_EQ(std::get<Bytes>(m->args), (Bytes{0, 1, 2, 255}));
}

// A missing key, a non-string key and a key one character short all get the same refusal message.
// Base64 errors from decode_base64 pass through unchanged.
TEST(BridgeMessage, BadInputGetsAClearError) {
  struct Case {
    std::string text;
    std::string error;
  };
  // 129 opening then 129 closing brackets: one level past the 128 limit.
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  const Case cases[] = {
      {R"({"key":"00000000000000000000000000000000","cmd":"greet"})",
       "bridge message refused: missing or wrong key"},
      {R"({"cmd":"greet"})", "bridge message refused: missing or wrong key"},
      {R"({"key":5,"cmd":"greet"})", "bridge message refused: missing or wrong key"},
      {R"({"key":")" + kKey.substr(0, 31) + R"(","cmd":"greet"})",
       "bridge message refused: missing or wrong key"},
      {"[1,2]", "bridge message must be a JSON object"},
      {"\"text\"", "bridge message must be a JSON object"},
      {message(R"("args":{})"), "bridge message names no command"},
      {message(R"("cmd":"")"), "bridge message names no command"},
      {message(R"("cmd":7)"), "bridge message names no command"},
      {message(R"("cmd":"x","bytes":"A")"), "invalid base64: length is not a multiple of 4"},
      {message(R"("cmd":"x","bytes":5)"), "bridge message bytes must be base64 text"},
      {message(R"("cmd":"x","args":)" + deep), "bridge message nests deeper than 128 levels"},
  };
  for (const Case& c : cases) {
    auto m = parse_bridge_message(c.text, kKey);
    ASSERT_FALSE(m.ok()) << c.text;
    EXPECT_EQ(m.error().message, c.error) << c.text;
  }
}

// Cut-off text, a bare misspelled literal and an unpaired surrogate escape all fail in the JSON
// parser. The parser's own text follows the fixed prefix.
TEST(BridgeMessage, MalformedJsonIsReported) {
  for (const char* text : {"{", "{\"key\":", "nul", "{\"a\":\"\\ud800\"}"}) {
    auto m = parse_bridge_message(text, kKey);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error().message.rfind("bridge message is not valid JSON: ", 0), 0u)
        << m.error().message;
  }
}

// The expected message shows kMaxBridgeMessageBytes is 16777216. One more byte, all spaces, is
// refused by size before any parsing.
TEST(BridgeMessage, OversizedTextIsRefusedBeforeParsing) {
  std::string big(kMaxBridgeMessageBytes + 1, ' ');
  auto m = parse_bridge_message(big, kKey);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().message, "bridge message too large: 16777217 bytes, limit 16777216");
}

// Brackets inside strings do not count toward depth, and an escaped quote does not end the string.
// "[[]]" has depth 2 and passes a limit of 2, while "[[[]]]" has depth 3 and fails. A million
// unclosed '{' also fail.
TEST(BridgeMessage, DepthCheckIgnoresBracketsInStrings) {
  const std::string inString = "\"" + std::string(500, '[') + "\\\"\"";
  EXPECT_TRUE(check_json_depth(inString, 2).ok());
  EXPECT_TRUE(check_json_depth("[[]]", 2).ok());
  EXPECT_FALSE(check_json_depth("[[[]]]", 2).ok());
  EXPECT_FALSE(check_json_depth(std::string(1'000'000, '{'), 128).ok());
}

// Any length difference gives false, including empty against non-empty; two empty strings compare
// equal.
TEST(BridgeMessage, ConstantTimeEquals) {
  EXPECT_TRUE(constant_time_equals("abc", "abc"));
  EXPECT_FALSE(constant_time_equals("abd", "abc"));
  EXPECT_FALSE(constant_time_equals("ab", "abc"));
  EXPECT_FALSE(constant_time_equals("abcd", "abc"));
  EXPECT_FALSE(constant_time_equals("", "abc"));
  EXPECT_TRUE(constant_time_equals("", ""));
}

// Input length must be a multiple of 4, '=' may appear only at the very end, and spaces or other
// characters outside the alphabet are rejected.
TEST(BridgeMessage, Base64Decoding) {
  EXPECT_EQ(*decode_base64(""), Bytes{});
  EXPECT_EQ(*decode_base64("TWFu"), (Bytes{'M', 'a', 'n'}));
  EXPECT_EQ(*decode_base64("TWE="), (Bytes{'M', 'a'}));
  EXPECT_EQ(*decode_base64("TQ=="), (Bytes{'M'}));
  for (const char* bad : {"TQ=", "T===", "TQ==TWFu", "TW!u", "TW u"})
    EXPECT_FALSE(decode_base64(bad).ok()) << bad;
}
