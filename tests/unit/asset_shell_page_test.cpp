// The program's own bundle, made from the staged shell page. Built only where
// the program is (the sanitizer preset has no page stage).
#ifdef ZORVA_ASSETS_BUILT
#include <gtest/gtest.h>

#include <deskshell/asset_request.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <zorva_assets.hpp>

#include "asset_test_support.hpp"

namespace {

constexpr std::string_view kOrigin = "zorva://localhost";

// Reads a staged file in binary mode, so no newline translation happens. A file that cannot be
// opened reads as empty, and the comparisons with it then fail.
std::vector<std::uint8_t> staged(const std::string& name) {
  std::ifstream in(std::string(ZORVA_SHELL_STAGE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  const std::string bytes = content.str();
  return {bytes.begin(), bytes.end()};
}

// The entry count must equal the regular files directly in the stage directory; subdirectories are
// neither counted nor walked. The two named files must then match byte for byte under keys that
// start with "/".
TEST(AssetShellPage, BundleHoldsExactlyTheStagedFiles) {
  const deskshell::AssetBundle& bundle = zorva::asset_bundle();
  std::size_t files = 0;
  for (const auto& item : std::filesystem::directory_iterator(ZORVA_SHELL_STAGE_DIR)) {
    files += item.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(bundle.entries().size(), files);
  for (const char* name : {"index.html", "voice-converse-bundled.js"}) {
    const auto content = bundle.lookup(std::string("/") + name);
    ASSERT_TRUE(content.has_value()) << name;
    EXPECT_EQ(*content, staged(name)) << name;
  }
}

// The same routing rules checked on the fixture bundles must hold for the bundle built from the
// staged page, including falling back to the index for missing paths.
TEST(AssetShellPage, ServesThePageAndItsScriptWithTheirTypes) {
  const struct {
    std::string_view uri;
    const char* file;
    std::string_view type;
  } cases[] = {
      {"zorva://localhost", "index.html", "text/html"},
      {"zorva://localhost/", "index.html", "text/html"},
      {"zorva://localhost/voice-converse-bundled.js?v=2#top", "voice-converse-bundled.js",
       "text/javascript"},
      {"zorva://localhost/%76oice-converse-bundled.js", "voice-converse-bundled.js",
       "text/javascript"},
      {"zorva://localhost/INDEX.HTML", "index.html", "text/html"},
      {"zorva://localhost/missing.js", "index.html", "text/html"},
      {"zorva://localhost/missing.svg", "index.html", "image/svg+xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uri));
    const auto response =
        deskshell::answer_asset_request(zorva::asset_bundle(), kOrigin, c.uri, kOrigin);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, c.type);
    EXPECT_EQ(response.body, staged(c.file));
  }
}

// Checks that the script hash the real bundle carries was computed from the exact bytes it serves
// for the script.
TEST(AssetShellPage, ScriptHashSourceMatchesTheServedScript) {
  const auto response = deskshell::answer_asset_request(
      zorva::asset_bundle(), kOrigin, "zorva://localhost/voice-converse-bundled.js", kOrigin);
  const auto digest = asset_test::sha256(response.body);
  ASSERT_EQ(zorva::asset_bundle().script_hashes().size(), 1u);
  EXPECT_EQ(zorva::asset_bundle().script_hashes()[0],
            "'sha256-" + asset_test::base64(digest.data(), digest.size()) + "'");
}

}  // namespace
#endif
