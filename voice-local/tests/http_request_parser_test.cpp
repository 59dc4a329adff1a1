/*
 * Tests HttpRequestParser by feeding bytes in pieces of several sizes, so each rule must hold
 * wherever a piece boundary falls. A complete request must leave the bytes after it unread, bad
 * framing must fail with the listed status and reason words, and incomplete input must leave the
 * parser waiting.
 */
#include "http_request_parser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace voice_local {
namespace {

// 1 MiB (1 << 20 = 1048576 bytes) is the body cap that the 413 cases exceed.
HttpLimits small_limits() {
  HttpLimits limits;
  limits.maxBodyBytes = 1 << 20;
  return limits;
}

// Feeds `bytes` in pieces of `step` bytes, as a socket might deliver them.
HttpRequestParser parse_in_steps(const std::string& bytes, size_t step, size_t* used = nullptr) {
  HttpRequestParser parser(small_limits());
  // `at` moves on only by what feed reports as consumed, so once the state leaves ReadingHead and
  // ReadingBody the loop stops and `at` marks where the next request begins.
  size_t at = 0;
  while (at < bytes.size() && (parser.state() == HttpRequestParser::State::ReadingHead ||
                               parser.state() == HttpRequestParser::State::ReadingBody)) {
    at += parser.feed(std::string_view(bytes).substr(at, step));
  }
  if (used) *used = at;
  return parser;
}

TEST(HttpRequestParser, ReadsRequestsWhateverTheirPieces) {
  // Covers a chunk extension, a capitalised coding name, a trailer and a pipelined GET after the
  // last chunk; the sized request uses bare LF line ends and HTTP/1.0 with an explicit keep-alive.
  const std::string chunked =
      "POST /api/voice/converse?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: Chunked\r\n"
      "\r\n5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: x\r\n\r\nGET / HTTP/1.1\r\n\r\n";
  const std::string sized =
      "POST /a HTTP/1.0\nContent-Length: 11\nConnection: keep-alive\n\nhello worldNEXT";
  // A step of 1 splits every token, 2 and 7 land at varied offsets, and 1000 hands over everything
  // at once.
  for (size_t step : {1, 2, 7, 1000}) {
    SCOPED_TRACE(step);
    size_t used = 0;
    auto parser = parse_in_steps(chunked, step, &used);
    ASSERT_EQ(parser.state(), HttpRequestParser::State::Complete) << parser.failure().reason;
    EXPECT_EQ(chunked.substr(used), "GET / HTTP/1.1\r\n\r\n");  // the next request stays unread
    HttpRequest request = parser.take();
    EXPECT_EQ(request.body, "hello world");
    // path() leaves out the query string.
    EXPECT_EQ(request.path(), "/api/voice/converse");
    // An HTTP/1.1 request with no Connection header stays open.
    EXPECT_TRUE(request.keep_alive());

    parser = parse_in_steps(sized, step, &used);
    ASSERT_EQ(parser.state(), HttpRequestParser::State::Complete) << parser.failure().reason;
    EXPECT_EQ(sized.substr(used), "NEXT");
    request = parser.take();
    EXPECT_EQ(request.body, "hello world");
    EXPECT_EQ(request.minorVersion, 0);
    EXPECT_TRUE(request.keep_alive());
  }
}

TEST(HttpRequestParser, RefusesBadFramingAsSoonAsTheHeadEnds) {
  // 413 is for declared or chunked sizes above 1 MiB (2000000, and 0x200000 = 2097152), 411 for a
  // POST with no length, 415 for a content coding, 505 for HTTP/1.2, 414 for a 9000-byte request
  // line and 431 for an oversized head; all other cases are 400.
  const std::string post = "POST /a HTTP/1.1\r\nHost: h\r\n";
  // (request head, status, words of the reason)
  const std::tuple<std::string, int, const char*> cases[] = {
      {post + "Content-Length: -1\r\n\r\n", 400, "Content-Length"},
      {post + "Content-Length: +5\r\n\r\n", 400, "Content-Length"},
      {post + "Content-Length: 99999999999999999999\r\n\r\n", 400, "Content-Length"},
      {post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", 400, "conflicting"},
      {post + "Content-Length: 2000000\r\n\r\n", 413, "larger than 1 MiB"},
      {post + "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n", 400, "both"},
      {post + "Transfer-Encoding: gzip\r\n\r\n", 400, "transfer coding"},
      {post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 400, "coding"},
      {post + "Transfer-Encoding: chunked\r\n\r\n-1\r\n", 400, "chunk size"},
      {post + "Transfer-Encoding: chunked\r\n\r\n1000000000000000\r\n", 400, "chunk size"},
      {post + "Transfer-Encoding: chunked\r\n\r\n5 x\r\n", 400, "chunk size"},
      {post + "Transfer-Encoding: chunked\r\n\r\n200000\r\n", 413, "larger than"},
      {post + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", 400, "longer than its size"},
      {post + "Content-Encoding: gzip\r\nContent-Length: 2\r\n\r\n", 415, "content coding"},
      {post + "\r\n", 411, "Content-Length"},
      {"POST /a HTTP/1.2\r\n\r\n", 505, "HTTP/1.1"},
      {"POST /a\r\n\r\n", 400, "request line"},
      {"POST  /a HTTP/1.1\r\n\r\n", 400, "request line"},
      {"POST /a b HTTP/1.1\r\n\r\n", 400, "request line"},
      {"P(ST /a HTTP/1.1\r\n\r\n", 400, "method"},
      {post + " folded\r\n\r\n", 400, "folded"},
      {post + "No colon\r\n\r\n", 400, "header"},
      {post + "X: a\rb\r\n\r\n", 400, "carriage return"},
      {post + "X: a\x01\r\n\r\n", 400, "control character"},
      {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n", 414, "request line"},
      {post + std::string(17000, 'a'), 431, "head is larger"},
      {std::string(100, '\n'), 400, "empty lines"},
  };
  for (const auto& [bytes, status, words] : cases) {
    SCOPED_TRACE(bytes.substr(0, 80));
    // Feeding byte by byte and feeding everything in one piece must fail the same way.
    for (size_t step : {1, 5000}) {
      auto parser = parse_in_steps(bytes, step);
      ASSERT_EQ(parser.state(), HttpRequestParser::State::Failed);
      EXPECT_EQ(parser.failure().status, status);
      EXPECT_NE(parser.failure().reason.find(words), std::string::npos) << parser.failure().reason;
    }
  }
}

TEST(HttpRequestParser, WaitsForTheRestOfAnIncompleteRequest) {
  for (const std::string bytes : {
           "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc",
           "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
           "POST /a HTTP/1.1\r\nHost",
       }) {
    // Each input stops in the middle of a body, a chunk or a header: the parser has begun a
    // request but has neither completed nor failed it.
    auto parser = parse_in_steps(bytes, 3);
    EXPECT_NE(parser.state(), HttpRequestParser::State::Failed) << parser.failure().reason;
    EXPECT_NE(parser.state(), HttpRequestParser::State::Complete);
    EXPECT_TRUE(parser.started());
  }
  // The head ends but the three body bytes never arrive, yet request() already reports
  // expects_continue() while the body is still awaited.
  EXPECT_TRUE(
      parse_in_steps("POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n", 9)
          .request()
          .expects_continue());
}

}  // namespace
}  // namespace voice_local
