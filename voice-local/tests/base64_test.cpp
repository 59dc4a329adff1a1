/*
 * Checks base64_encode and base64_decode against the standard vectors and against all 256 byte
 * values, and checks that decoding yields no value for anything other than padded
 * standard-alphabet text.
 */
#include "base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace voice_local {
namespace {

TEST(Base64, RoundTripsEveryLengthModuloThree) {
  // RFC 4648 section 10 vectors.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(plain), encoded);
    EXPECT_EQ(base64_decode(encoded), plain);
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(base64_decode(base64_encode(all)), all);
}

TEST(Base64, RejectsAnythingButPaddedStandardBase64) {
  // Refused here: missing or surplus padding, padding that is not at the end, the URL-safe '-' and
  // '_', embedded space or newline, and foreign symbols.
  for (const char* bad : {"Zg", "Zg=", "Z===", "=Zg=", "Zg==Zm8=", "Zm9-", "Zm9_", "Zm 9v",
                          "Zm9v\n", "Zg=a", "@@@@"}) {
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace voice_local
