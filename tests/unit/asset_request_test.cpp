/*
 * Drives answer_asset_request and asset_request_path against two test bundles. fixture_pages holds
 * an index document and a script. fixture_extra has more files but no default document. A request
 * URI is reduced to a decoded path and tried against the bundle. The answer is either 200 with the
 * found bytes or, when nothing matches and there is no default document, 500 with a plain-text
 * "asset not found" message. The tests expect exactly two headers on every response: Content-Type,
 * then Access-Control-Allow-Origin echoing the caller's value.
 */
#include <gtest/gtest.h>

#include <asset_fixture_extra.hpp>
#include <asset_fixture_pages.hpp>
#include <deskshell/asset_request.hpp>
#include <deskshell/asset_utf8.hpp>

#include "asset_test_support.hpp"

namespace {

using deskshell::answer_asset_request;
using deskshell::AssetBundle;
using deskshell::AssetEntry;
using deskshell::SchemeResponse;

constexpr std::string_view kOrigin = "zorva://localhost";
constexpr std::string_view kIndex = "asset_pages/index.html";
constexpr std::string_view kScript = "asset_pages/voice-converse-bundled.js";

// Passes kOrigin both as the origin that URIs are matched against and as the value echoed in the
// allow-origin header; AllowOriginIsTheCallersValue uses the full call to tell the two apart.
SchemeResponse ask(const AssetBundle& bundle, std::string_view uri) {
  return answer_asset_request(bundle, kOrigin, uri, kOrigin);
}

// Compares the whole header vector, so count and order both matter: Content-Type first, then the
// allow-origin header, and any extra header fails.
void expect_headers(const SchemeResponse& response, std::string_view type,
                    std::string_view allowOrigin = kOrigin) {
  EXPECT_EQ(response.contentType, type);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Content-Type", std::string(type)},
      {"Access-Control-Allow-Origin", std::string(allowOrigin)}};
  EXPECT_EQ(response.headers, expected);
}

struct Served {
  std::string_view uri;
  std::string_view fixture;  // file whose bytes are served
  std::string_view type;
};

// Queries and fragments are dropped, escapes are decoded, and extra slashes are tolerated. Paths
// that find nothing, including other-case names and unknown directories, are served the index
// bytes. The type still follows the requested path, so the index served for "missing.svg" is
// labelled image/svg+xml.
TEST(AssetRequest, ShellPageEdgeCases) {
  const Served cases[] = {
      {"zorva://localhost", kIndex, "text/html"},
      {"zorva://localhost/", kIndex, "text/html"},
      {"zorva://localhost/index.html", kIndex, "text/html"},
      {"zorva://localhost/voice-converse-bundled.js", kScript, "text/javascript"},
      {"zorva://localhost/voice-converse-bundled.js?v=2#top", kScript, "text/javascript"},
      {"zorva://localhost/voice-converse-bundled.js/", kScript, "text/javascript"},
      {"zorva://localhost/%76oice-converse-bundled.js", kScript, "text/javascript"},
      {"zorva://localhost/index", kIndex, "text/html"},
      {"zorva://localhost//index.html", kIndex, "text/html"},
      {"zorva://localhost/INDEX.HTML", kIndex, "text/html"},
      {"zorva://localhost/missing.js", kIndex, "text/html"},
      {"zorva://localhost/missing.svg", kIndex, "image/svg+xml"},
      {"zorva://localhost/docs/", kIndex, "text/html"},
      {"zorva://localhost?voice-converse-bundled.js", kIndex, "text/html"},
      {"zorva://localhost#/voice-converse-bundled.js", kIndex, "text/html"},
      // Another origin's URL has no path here, so it gets the default document.
      {"https://localhost/voice-converse-bundled.js", kIndex, "text/html"},
  };
  for (const Served& c : cases) {
    SCOPED_TRACE(std::string(c.uri));
    const SchemeResponse response = ask(deskshell_test::fixture_pages(), c.uri);
    EXPECT_EQ(response.status, 200);
    // The body is compared with the fixture file read fresh, so the bundle must hold that file's
    // exact bytes.
    EXPECT_EQ(response.body, asset_test::read_fixture(std::string(c.fixture)));
    expect_headers(response, c.type);
  }
}

// The allow-origin header echoes the fourth argument rather than the bundle origin, for both a
// found page and a 500 miss.
TEST(AssetRequest, AllowOriginIsTheCallersValue) {
  const SchemeResponse found = answer_asset_request(deskshell_test::fixture_pages(), kOrigin,
                                                    "zorva://localhost/", "zorva://localhost:8080");
  expect_headers(found, "text/html", "zorva://localhost:8080");
  const SchemeResponse missing = answer_asset_request(deskshell_test::fixture_extra(), kOrigin,
                                                      "zorva://localhost/x", "zorva://other");
  expect_headers(missing, "text/plain", "zorva://other");
}

// A directory resolves to its index.html with or without the trailing slash, and a bare name can
// find its ".html" file ("guide", "latin1"). The error message reports the decoded path:
// "a/b/?q=1" gives "a/b", "%C3%A9" stays raw UTF-8, "%FF" is repaired so the message stays valid
// UTF-8, and "//" gives an empty path.
TEST(AssetRequest, CandidatesTypesAndMissesInAWiderBundle) {
  // The expected latin1 body after repair: each ill-formed part becomes U+FFFD, while the
  // well-formed four-byte sequence survives unchanged.
  const std::string repairedLatin1 =
      "caf\xEF\xBF\xBD <b>menu</b> \xF0\x9F\x8E\x99 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end\n";
  const struct {
    std::string_view uri;
    int status;
    std::string body;
    std::string_view type;
  } cases[] = {
      {"zorva://localhost/docs/", 200,
       asset_test::text(asset_test::read_fixture("asset_extra/docs/index.html")), "text/html"},
      {"zorva://localhost/docs", 200,
       asset_test::text(asset_test::read_fixture("asset_extra/docs/index.html")), "text/html"},
      {"zorva://localhost/guide", 200, "<p>guide</p>\n", "text/html"},
      // HTML bodies are served as text; other bodies byte for byte.
      {"zorva://localhost/latin1.html", 200, repairedLatin1, "text/html"},
      {"zorva://localhost/latin1", 200, repairedLatin1, "text/html"},
      {"zorva://localhost/notes.txt", 200, "plain notes\n", "text/plain"},
      {"zorva://localhost/empty.txt", 200, "", "text/plain"},
      {"zorva://localhost/pixel.png", 200,
       asset_test::text(asset_test::read_fixture("asset_extra/pixel.png")), "image/png"},
      // Without a default document a miss is the error answer.
      {"zorva://localhost/nothing", 500, "asset not found: nothing", "text/plain"},
      {"zorva://localhost", 500, "asset not found: index.html", "text/plain"},
      {"zorva://localhost/a/b/?q=1", 500, "asset not found: a/b", "text/plain"},
      {"zorva://localhost/caf%C3%A9", 500, "asset not found: caf\xC3\xA9", "text/plain"},
      {"zorva://localhost/%FF%41", 500,
       "asset not found: \xEF\xBF\xBD"
       "A",
       "text/plain"},
      {"zorva://localhost//", 500, "asset not found: ", "text/plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uri));
    const SchemeResponse response = ask(deskshell_test::fixture_extra(), c.uri);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(asset_test::text(response.body), c.body);
    expect_headers(response, c.type);
  }
}

// A URI outside kOrigin, an empty one, and an empty path ("", "/", "/#") all give "index.html".
// One leading and one trailing slash are removed before decoding, so "//" gives "", "///" gives
// "/", and an escaped slash in "a%2F" survives as "a/". Malformed escapes stay literal, and the
// decoded bytes are repaired: "%e2%82" yields one U+FFFD.
TEST(AssetRequest, RequestedPath) {
  const struct {
    std::string_view uri;
    std::string_view path;
  } cases[] = {
      {"zorva://localhost", "index.html"},
      {"zorva://localhost/", "index.html"},
      {"zorva://localhost//", ""},
      {"zorva://localhost///", "/"},
      {"zorva://localhost/a/b/?q#f", "a/b"},
      {"zorva://localhost/a%2Fb", "a/b"},
      {"zorva://localhost/a%2F", "a/"},
      {"zorva://localhost/%41%zz%4", "A%zz%4"},
      {"zorva://localhost/%e2%82", "\xEF\xBF\xBD"},
      {"zorva://localhost/%", "%"},
      {"zorva://localhost/#", "index.html"},
      {"zorva://other/a", "index.html"},
      {"", "index.html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deskshell::asset_request_path(kOrigin, c.uri), c.path) << c.uri;
  }
}

// A copy of the shell page bundle with damaged bodies for some keys.
struct DamagedPages {
  std::vector<AssetEntry> entries;
  AssetBundle bundle{{}, {}, {}, {}};
  // Every entry whose key is listed gets the same eight 0xFF bytes; all other entries keep their
  // fixture bodies.
  explicit DamagedPages(std::initializer_list<std::string_view> keys) {
    static const std::uint8_t kGarbage[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const AssetBundle& pages = deskshell_test::fixture_pages();
    entries.assign(pages.entries().begin(), pages.entries().end());
    for (AssetEntry& entry : entries) {
      for (std::string_view key : keys) {
        if (entry.key == key) entry.body = kGarbage;
      }
    }
    // Rebuilt with fixture_pages' own index and script hashes and an empty last argument, so only
    // the listed bodies differ from the original bundle.
    bundle = AssetBundle(entries, pages.index(), pages.script_hashes(), {});
  }
};

// A damaged script body is not served; the request falls through to the index with text/html. With
// the index damaged, "/" has nothing left to try and gets 500, while the intact script is still
// served.
TEST(AssetRequest, DamagedBodyFallsThroughToTheNextCandidate) {
  const DamagedPages script({"/voice-converse-bundled.js"});
  const SchemeResponse fallback = ask(script.bundle, "zorva://localhost/voice-converse-bundled.js");
  EXPECT_EQ(fallback.status, 200);
  EXPECT_EQ(fallback.body, asset_test::read_fixture(std::string(kIndex)));
  expect_headers(fallback, "text/html");

  const DamagedPages index({"/index.html"});
  const SchemeResponse missing = ask(index.bundle, "zorva://localhost/");
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(asset_test::text(missing.body), "asset not found: index.html");
  expect_headers(missing, "text/plain");
  EXPECT_EQ(ask(index.bundle, "zorva://localhost/voice-converse-bundled.js").status, 200);
}

// Two requests must give equal bytes in distinct buffers, checked through the data pointers, so
// each response owns a separate body.
TEST(AssetRequest, RepeatedRequestsGiveIdenticalBytes) {
  for (std::string_view uri :
       {"zorva://localhost/", "zorva://localhost/voice-converse-bundled.js"}) {
    const SchemeResponse first = ask(deskshell_test::fixture_pages(), uri);
    const SchemeResponse second = ask(deskshell_test::fixture_pages(), uri);
    EXPECT_EQ(first.status, second.status);
    EXPECT_EQ(first.headers, second.headers);
    EXPECT_EQ(first.body, second.body);
    EXPECT_NE(first.body.data(), second.body.data());
  }
}

// The bundle's only script hash must be the SHA-256 of the served bytes, base64-encoded and
// wrapped as 'sha256-...'. Serving any other bytes for the script fails this test.
TEST(AssetRequest, ServedScriptMatchesItsHashSource) {
  const AssetBundle& bundle = deskshell_test::fixture_pages();
  const SchemeResponse response = ask(bundle, "zorva://localhost/voice-converse-bundled.js");
  ASSERT_EQ(response.status, 200);
  const auto digest = asset_test::sha256(response.body);
  ASSERT_EQ(bundle.script_hashes().size(), 1u);
  EXPECT_EQ(bundle.script_hashes()[0],
            "'sha256-" + asset_test::base64(digest.data(), digest.size()) + "'");
}

// Malformed, oversized, NUL-bearing, invalid-UTF-8 and dot-dot URIs are run against both bundles.
// The only accepted answers are 200 with the index body as text/html, or 500 from fixture_extra
// alone. That error body must start with the prefix and be valid UTF-8 even when the path was not.
TEST(AssetRequest, BadInputGetsOneOfTheTwoAnswers) {
  // 1 << 20 gives a path of 1048576 'a' characters.
  std::string hugePath = "zorva://localhost/" + std::string(1 << 20, 'a');
  std::string hugeEscapes = "zorva://localhost/";
  // 262144 copies of "%e2". Each decodes to a lone lead byte that the next one cannot continue, so
  // repair makes 262144 replacements of 3 bytes each.
  for (int i = 0; i < (1 << 18); ++i) hugeEscapes += "%e2";
  // The length 30 keeps the NUL and the 'x': 18 bytes of origin and slash, 10 of "index.html",
  // then 2 more.
  const std::string uris[] = {
      hugePath,
      hugeEscapes,
      "zorva://localhost/%",
      "zorva://localhost/%zz",
      "zorva://localhost/%4",
      "zorva://localhost/%%41",
      "zorva://localhost/%00",
      "zorva://localhost/index.html%00",
      std::string("zorva://localhost/index.html\0x", 30),
      "zorva://localhost/\xFF\xFE",
      "zorva://localhost/%ff%fe%c0%af",
      "zorva://localhost/%ed%a0%80",
      "zorva://localhost/..%2f..%2f..%2f..%2fetc%2fhostname",
      "zorva://localhost/%2e%2e/%2e%2e/etc/hostname",
      "zorva://localhost/../../../../etc/hostname",
      "zorva://localhost/%2Fetc%2Fhostname",
      "zorva://localhost/.",
      "zorva://localhost/////",
      "zorva://localhost/?",
      "\xFF\xFF\xFF",
  };
  // Read once; every 200 body from either bundle must equal it.
  const auto index = asset_test::read_fixture(std::string(kIndex));
  for (const std::string& uri : uris) {
    SCOPED_TRACE(uri.substr(0, 80));
    for (const AssetBundle* bundle :
         {&deskshell_test::fixture_pages(), &deskshell_test::fixture_extra()}) {
      const SchemeResponse response = ask(*bundle, uri);
      ASSERT_EQ(response.headers.size(), 2u);
      EXPECT_EQ(response.headers[1].second, kOrigin);
      if (response.status == 200) {
        // Only ever a bundle file, never something from the disk.
        EXPECT_EQ(response.body, index);
        EXPECT_EQ(response.contentType, "text/html");
      } else {
        ASSERT_EQ(response.status, 500);
        EXPECT_EQ(bundle, &deskshell_test::fixture_extra());
        const std::string body = asset_test::text(response.body);
        EXPECT_EQ(body.rfind("asset not found: ", 0), 0u);
        EXPECT_TRUE(deskshell::is_valid_utf8(body));
        EXPECT_EQ(response.contentType, "text/plain");
      }
    }
  }
}

}  // namespace
