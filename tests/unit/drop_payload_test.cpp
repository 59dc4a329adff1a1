/*
 * Covers how dropped data becomes paths and links. local_path_from_file_uri turns one file: URI
 * into a local path or an error that gives the reason. read_dropped_uri_list and read_dropped_text
 * split dropped text into paths, urls and skipped notes under DropLimits, and refuse a drop that
 * yields nothing usable. printable_for_log escapes bytes for a single log line. DragSession turns
 * pointer motion, drop and leave into the page's enter, over, drop and leave events, with a drop
 * or leave ending the drag.
 */
#include <gtest/gtest.h>

#include <deskshell/drop_payload.hpp>

using namespace deskshell;

TEST(DropPaths, FileUrisBecomeLocalPaths) {
  // Percent escapes are decoded to raw bytes, so %0A becomes a real newline and %C3%A9 becomes two
  // UTF-8 bytes. An escaped %23 or %3F gives a literal # or ?, while a raw # starts a fragment
  // that is cut off. The host localhost matches regardless of case.
  const std::pair<const char*, const char*> cases[] = {
      {"file:///tmp/a.txt", "/tmp/a.txt"},
      {"file://localhost/tmp/a.txt", "/tmp/a.txt"},
      {"FILE://LocalHost/x", "/x"},
      {"file:///tmp/with%20space", "/tmp/with space"},
      {"file:///tmp/line%0Abreak", "/tmp/line\nbreak"},
      {"file:///tmp/caf%C3%A9", "/tmp/caf\xC3\xA9"},
      {"file:///tmp/hash%23and%3Fquery", "/tmp/hash#and?query"},
      {"file:///tmp/frag#ment", "/tmp/frag"},
  };
  for (auto [uri, path] : cases) {
    auto got = local_path_from_file_uri(uri);
    ASSERT_TRUE(got) << uri << ": " << got.error().message;
    EXPECT_EQ(*got, path) << uri;
  }
}

TEST(DropPaths, NamesThatCannotReachThePageUnchangedAreRefused) {
  // Each refusal must name its reason: a lone %E9 is not valid UTF-8, %00 would put a NUL in the
  // path, and a host other than localhost names that host. A file: URI without // or without a
  // path is refused, as is any other scheme.
  const std::pair<const char*, const char*> cases[] = {
      {"file:///tmp/latin1-%E9", "not valid UTF-8"},
      {"file:///tmp/nul%00byte", "NUL byte"},
      {"file://other.example/share/a", "another machine (other.example)"},
      {"file:relative/a", "not an absolute file: URI"},
      {"file://", "no path"},
      {"https://example.com/", "not a file: URI"},
  };
  for (auto [uri, why] : cases) {
    auto got = local_path_from_file_uri(uri);
    ASSERT_FALSE(got) << uri;
    EXPECT_NE(got.error().message.find(why), std::string::npos) << got.error().message;
  }
}

TEST(DropUriList, FilesAndLinksWithCommentsAndLineEnds) {
  // Lines starting with # and blank lines are skipped, CRLF and bare LF both end an item, and
  // spaces around an item are trimmed. file: items go to paths and any other absolute URI, mailto
  // included, goes to urls.
  auto got = read_dropped_uri_list(
      "# a comment\r\nfile:///tmp/one\r\nhttps://example.com/page?q=1\r\n\r\n"
      "  file:///tmp/two  \nmailto:someone@example.com");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->paths, (std::vector<std::string>{"/tmp/one", "/tmp/two"}));
  EXPECT_EQ(got->urls, (std::vector<std::string>{"https://example.com/page?q=1",
                                                 "mailto:someone@example.com"}));
  EXPECT_TRUE(got->skipped.empty());
}

TEST(DropUriList, BadItemsAreLeftOutWithAReasonAndTheRestDelivered) {
  // A bad item does not refuse the whole drop: it lands in skipped as a note naming the item and
  // its reason, in input order, while good items still come through.
  auto got = read_dropped_uri_list("file:///tmp/ok\r\nfile:///tmp/bad%FF\r\nnot a uri\r\n");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->paths, (std::vector<std::string>{"/tmp/ok"}));
  ASSERT_EQ(got->skipped.size(), 2u);
  EXPECT_NE(got->skipped[0].find("file:///tmp/bad%FF"), std::string::npos);
  EXPECT_NE(got->skipped[0].find("not valid UTF-8"), std::string::npos);
  EXPECT_NE(got->skipped[1].find("not an absolute URI"), std::string::npos);
}

TEST(DropUriList, RawForeignBytesInALinkAreLeftOut) {
  // Raw non-UTF-8 bytes in a link make it skipped, and the note escapes them as the text \xFF\xFE
  // instead of copying the bytes.
  auto got = read_dropped_uri_list("https://example.com/\xFF\xFE\r\nfile:///tmp/x\r\n");
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->urls.empty());
  ASSERT_EQ(got->skipped.size(), 1u);
  EXPECT_NE(got->skipped[0].find("\\xFF\\xFE"), std::string::npos) << got->skipped[0];
}

TEST(DropUriList, NothingUsableIsRefused) {
  // Empty text, a comment alone, a single item that gets skipped, and blank lines all end in the
  // same refusal. rfind at position 0 tests that the message starts with the prefix.
  for (const char* data : {"", "# only a comment\r\n", "file:///tmp/%E9\r\n", "\r\n\r\n"}) {
    auto got = read_dropped_uri_list(data);
    ASSERT_FALSE(got) << data;
    EXPECT_EQ(got.error().message.rfind("drop refused: no file or link", 0), 0u)
        << got.error().message;
  }
}

TEST(DropUriList, CountAndSizeLimits) {
  std::string exactly;
  // 10000 items is exactly the default count limit and is accepted whole. Adding one more refuses
  // the drop and reports 10001.
  for (int i = 0; i < 10000; ++i) exactly += "file:///tmp/f" + std::to_string(i) + "\r\n";
  auto many = read_dropped_uri_list(exactly);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->paths.size(), 10000u);
  EXPECT_EQ(many->paths.back(), "/tmp/f9999");

  auto tooMany = read_dropped_uri_list(exactly + "file:///tmp/one-more\r\n");
  ASSERT_FALSE(tooMany);
  EXPECT_EQ(tooMany.error().message,
            "drop refused: 10001 items, more than the 10000 a drop may carry");

  DropLimits small;
  small.maxTextBytes = 10;
  auto big = read_dropped_uri_list("file:///tmp/abcdef", small);
  ASSERT_FALSE(big);
  EXPECT_NE(big.error().message.find("18 bytes"), std::string::npos);

  DropLimits shortItems;
  shortItems.maxItemBytes = 16;
  auto longItem = read_dropped_uri_list("file:///tmp/a\r\nfile:///tmp/far-too-long", shortItems);
  ASSERT_TRUE(longItem);
  EXPECT_EQ(longItem->paths, (std::vector<std::string>{"/tmp/a"}));
  EXPECT_EQ(longItem->skipped.size(), 1u);
}

TEST(DropText, OnlyLinksAreAccepted) {
  // Plain text is accepted only when it is a single link. Any other words refuse it, and # has no
  // comment meaning here, so "# not a comment" is refused too.
  auto link = read_dropped_text("https://example.com/a\n");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->urls, (std::vector<std::string>{"https://example.com/a"}));
  EXPECT_FALSE(read_dropped_text("some words\nhttps://example.com/"));
  EXPECT_FALSE(read_dropped_text("# not a comment in plain text"));
}

TEST(DropLog, BytesArePrintableOnOneLine) {
  // A newline becomes \x0A, a raw 0xFF becomes \xFF, and the backslash itself becomes \x5C, so an
  // escape in the output cannot be confused with one in the input. The second argument caps the
  // output at that many bytes and marks the cut with "...".
  EXPECT_EQ(printable_for_log("a\nb\xFF\\c"), "a\\x0Ab\\xFF\\x5Cc");
  EXPECT_EQ(printable_for_log("abcdef", 3), "abc...");
}

TEST(DragSession, EnterOverThenDropOrLeave) {
  DragSession s;
  // The first motion enters and reports its position as doubles. A motion to the same spot sends
  // nothing, and one that moves sends an over event.
  auto e = s.motion(10, 20);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].name, kDragEnterEvent);
  EXPECT_EQ(e[0].payload, (nlohmann::json{{"position", {{"x", 10.0}, {"y", 20.0}}}}));
  EXPECT_TRUE(s.motion(10, 20).empty()) << "no over event without movement";
  auto o = s.motion(11, 20);
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].name, kDragOverEvent);

  DroppedItems items;
  items.paths = {"/tmp/a\nb"};
  // A drop sends one drop event whose payload carries paths and urls, with urls present as an
  // empty array. It ends the drag, so inside() is false and a later leave() sends nothing.
  auto d = s.drop(items, 11, 20);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].name, kDragDropEvent);
  EXPECT_EQ(d[0].payload["paths"], (nlohmann::json{"/tmp/a\nb"}));
  EXPECT_EQ(d[0].payload["urls"], nlohmann::json::array());
  EXPECT_FALSE(s.inside());
  EXPECT_TRUE(s.leave().empty()) << "a drop ends the drag: no leave after it";

  // Motion after a finished drag starts a new one, and leaving then sends a leave event with a
  // null payload.
  s.motion(1, 1);
  auto l = s.leave();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].name, kDragLeaveEvent);
  EXPECT_TRUE(l[0].payload.is_null());
}

TEST(DragSession, ARefusedDropEndsWithLeave) {
  DragSession s;
  s.motion(5, 5);
  // A refused drop ends the drag with a leave event, so the page never receives a drop carrying
  // nothing.
  auto r = s.drop(Result<DroppedItems>(make_error("drop refused: no file or link in it")), 5, 5);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].name, kDragLeaveEvent);
}
