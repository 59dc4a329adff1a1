/*
 * Tests AssetBundle against the two fixture directories. Every file is held under "/" plus its
 * relative path, and each body is a Brotli stream whose announced window is checked by hand.
 * Lookups match keys exactly and decompress again on every call. A bundle rebuilt with one damaged
 * body reports that entry as missing while the others still decode. The pages bundle carries one
 * script hash, the quoted SHA-256 source of its script, and asset_key turns paths into keys.
 */
#include <gtest/gtest.h>

#include <asset_fixture_extra.hpp>
#include <asset_fixture_pages.hpp>
#include <deskshell/asset_bundle.hpp>
#include <filesystem>
#include <set>

#include "asset_test_support.hpp"

namespace {

using namespace std::string_view_literals;
using deskshell::AssetBundle;
using deskshell::AssetEntry;

// Window size announced by a Brotli stream header (RFC 7932, 9.1).
int brotli_window_bits(std::span<const std::uint8_t> stream) {
  // The window bits come from the first two bytes taken little-endian; a one-byte stream reads its
  // second byte as zero.
  const unsigned bits = stream[0] | (stream.size() > 1 ? stream[1] << 8 : 0);
  if ((bits & 1) == 0) return 16;
  // Example: a first byte of 0x0B has bit 0 set and n = 5, giving 17 + 5 = 22.
  if (const unsigned n = (bits >> 1) & 7; n != 0) return 17 + static_cast<int>(n);
  const unsigned m = (bits >> 4) & 7;
  // m = 1 yields -1, which the 10 to 22 range checks below reject; m from 2 to 7 gives windows 10
  // to 15.
  return m == 0 ? 17 : (m == 1 ? -1 : 8 + static_cast<int>(m));
}

// Every file below a fixture directory with its expected key.
std::vector<std::pair<std::string, std::string>> fixture_files(const std::string& dir) {
  const std::filesystem::path root = std::filesystem::path(ASSET_FIXTURE_DIR) / dir;
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    const std::string relative = item.path().lexically_relative(root).generic_string();
    // Each pair holds the bundle key and the path that read_fixture takes, e.g. css/a.css under
    // asset_pages gives "/css/a.css" and "asset_pages/css/a.css".
    files.emplace_back("/" + relative, dir + "/" + relative);
  }
  return files;
}

// A copy of `bundle` with one entry's body replaced; the keys keep their slots.
struct AlteredBundle {
  // The entries and the replacement body live next to the bundle built from them, and alter
  // returns the whole struct through a unique_ptr, so the struct itself is never moved.
  std::vector<AssetEntry> entries;
  std::vector<std::uint8_t> body;
  AssetBundle bundle{{}, {}, {}, {}};
};

std::unique_ptr<AlteredBundle> alter(const AssetBundle& original, std::string_view key,
                                     std::vector<std::uint8_t> body, std::size_t contentSize) {
  auto altered = std::make_unique<AlteredBundle>();
  altered->entries.assign(original.entries().begin(), original.entries().end());
  altered->body = std::move(body);
  for (AssetEntry& entry : altered->entries) {
    // Only the entry with the matching key changes; contentSize is the recorded decompressed
    // length, which some damage cases set wrong on purpose.
    if (entry.key == key) entry = AssetEntry{entry.key, altered->body, contentSize};
  }
  // The original index and script hashes are reused unchanged, which holds only because entries
  // keep their order.
  altered->bundle = AssetBundle(altered->entries, original.index(), original.script_hashes(), {});
  return altered;
}

TEST(AssetBundle, HoldsEveryFixtureFileUnderItsKey) {
  for (const char* dir : {"asset_pages", "asset_extra"}) {
    const AssetBundle& bundle = std::string(dir) == "asset_pages" ? deskshell_test::fixture_pages()
                                                                  : deskshell_test::fixture_extra();
    const auto files = fixture_files(dir);
    // Matching counts show the bundle has no entries beyond the fixture files.
    ASSERT_EQ(bundle.entries().size(), files.size()) << dir;
    for (const auto& [key, path] : files) {
      SCOPED_TRACE(key);
      const auto content = bundle.lookup(key);
      ASSERT_TRUE(content.has_value());
      EXPECT_EQ(*content, asset_test::read_fixture(path));
    }
  }
}

TEST(AssetBundle, BodiesAreBrotliStreamsWithA22BitWindow) {
  const AssetBundle& bundle = deskshell_test::fixture_extra();
  std::size_t compressed = 0, content = 0;
  for (const AssetEntry& entry : bundle.entries()) {
    SCOPED_TRACE(entry.key);
    ASSERT_FALSE(entry.body.empty());
    const int window = brotli_window_bits(entry.body);
    // An empty file compresses to a single empty last block.
    if (entry.contentSize > 0) {
      // A non-empty file must announce the 22-bit window, i.e. a first byte with low bits 0x0B.
      EXPECT_EQ(window, 22);
    }
    EXPECT_GE(window, 10);
    EXPECT_LE(window, 22);
    compressed += entry.body.size();
    content += entry.contentSize;
  }
  EXPECT_EQ(bundle.compressed_size(), compressed);
  EXPECT_EQ(bundle.content_size(), content);
}

TEST(AssetBundle, LookupIsAnExactCaseSensitiveMatch) {
  const AssetBundle& bundle = deskshell_test::fixture_pages();
  // Near misses of "/index.html": a case change, a trailing slash or space, no leading slash, a
  // doubled slash, an embedded NUL (kept by the sv literal), plus the script name with a changed
  // extension.
  for (std::string_view key : std::initializer_list<std::string_view>{
           "/INDEX.HTML", "/index.htm", "/index.html/", "index.html", "", "/", "//index.html",
           "/index.html ", "/index.html\0"sv, "/voice-converse-bundled.jsx",
           "/voice-converse-bundled"}) {
    SCOPED_TRACE(std::string(key));
    EXPECT_EQ(bundle.find(key), nullptr);
    EXPECT_FALSE(bundle.lookup(key).has_value());
  }
  ASSERT_NE(bundle.find("/index.html"), nullptr);
  EXPECT_EQ(bundle.find("/index.html")->key, "/index.html");
}

TEST(AssetBundle, EmptyBundleFindsNothing) {
  const AssetBundle empty({}, {}, {}, {});
  EXPECT_EQ(empty.find("/index.html"), nullptr);
  EXPECT_FALSE(empty.lookup("/").has_value());
  EXPECT_TRUE(empty.hash_sources("/index.html").empty());
}

TEST(AssetBundle, ScriptHashSourceIsTheSha256OfTheScript) {
  // The test's own SHA-256 first meets the FIPS 180-2 example.
  const auto abc = asset_test::sha256({'a', 'b', 'c'});
  EXPECT_EQ(asset_test::base64(abc.data(), abc.size()),
            "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");

  const AssetBundle& bundle = deskshell_test::fixture_pages();
  const auto script = asset_test::read_fixture("asset_pages/voice-converse-bundled.js");
  const auto digest = asset_test::sha256(script);
  // The expected source is the base64 SHA-256 of the script's plain bytes, wrapped as
  // 'sha256-...'.
  const std::string expected = "'sha256-" + asset_test::base64(digest.data(), digest.size()) + "'";
  ASSERT_EQ(bundle.script_hashes().size(), 1u);
  EXPECT_EQ(bundle.script_hashes()[0], expected);
  // No inline-script hashes are collected, so every document gets the list alone.
  for (std::string_view document : {"/index.html", "/voice-converse-bundled.js", "/none"}) {
    EXPECT_EQ(bundle.hash_sources(document), std::vector<std::string_view>{expected});
  }
  EXPECT_TRUE(deskshell_test::fixture_extra().script_hashes().empty());
}

TEST(AssetBundle, RepeatedLookupsDecompressAgain) {
  const AssetBundle& bundle = deskshell_test::fixture_pages();
  const auto first = bundle.lookup("/voice-converse-bundled.js");
  const auto second = bundle.lookup("/voice-converse-bundled.js");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  // Equal contents at different addresses show each lookup builds a new buffer.
  EXPECT_NE(first->data(), second->data());
}

TEST(AssetBundle, DamagedBodiesCountAsMissing) {
  const AssetBundle& bundle = deskshell_test::fixture_pages();
  const AssetEntry& script = *bundle.find("/voice-converse-bundled.js");
  const std::vector<std::uint8_t> good(script.body.begin(), script.body.end());

  struct Case {
    const char* name;
    std::vector<std::uint8_t> body;
    std::size_t contentSize;
  };
  std::vector<Case> cases;
  auto flipped = good;
  // Two bytes in the middle of the stream are changed so the stream no longer decodes to the
  // recorded content.
  flipped[good.size() / 2] ^= 0x5A;
  flipped[good.size() / 2 + 1] ^= 0xA5;
  cases.push_back({"bytes flipped", flipped, script.contentSize});
  cases.push_back({"truncated", {good.begin(), good.end() - 1}, script.contentSize});
  auto trailing = good;
  trailing.push_back(0);
  cases.push_back({"stray byte after the stream", trailing, script.contentSize});
  // Recording one byte more than the stream holds, or one byte less, must also fail, so the
  // recorded length is checked exactly.
  cases.push_back({"shorter than recorded", good, script.contentSize + 1});
  cases.push_back({"longer than recorded", good, script.contentSize - 1});
  cases.push_back({"empty body", {}, script.contentSize});
  cases.push_back({"not Brotli", std::vector<std::uint8_t>(64, 0xFF), script.contentSize});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto altered = alter(bundle, script.key, c.body, c.contentSize);
    // The damaged entry is still found by key; only decoding fails, and the other entries still
    // decode.
    EXPECT_NE(altered->bundle.find(script.key), nullptr);
    EXPECT_FALSE(altered->bundle.lookup(script.key).has_value());
    EXPECT_TRUE(altered->bundle.lookup("/index.html").has_value());
  }
  // The unchanged body still decodes through the same path.
  EXPECT_TRUE(alter(bundle, script.key, good, script.contentSize)->bundle.lookup(script.key));
}

TEST(AssetBundle, KeyOfAPath) {
  const struct {
    std::string_view path;
    std::string_view key;
  } cases[] = {
      {"index.html", "/index.html"}, {"/index.html", "/index.html"}, {"", "/"}, {"//x", "//x"},
      {"a\xFF", "/a\xEF\xBF\xBD"},
  };
  // A leading "/" is added when missing, an empty path gives "/", a doubled slash is kept, and the
  // invalid byte 0xFF becomes U+FFFD.
  for (const auto& c : cases) EXPECT_EQ(deskshell::asset_key(c.path), c.key);
}

}  // namespace
