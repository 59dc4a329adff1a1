#pragma once
// Reads one HTTP/1.x request at a time from bytes as they arrive. The framing
// is checked as soon as the head is complete, so that a request the service
// cannot read (a negative or conflicting length, an absurd chunk size, a
// transfer or content coding it does not know, a body over the limit) is
// refused at once instead of after a timeout. Independent of sockets so that
// it can be tested and fuzzed on its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outcome.hpp"

namespace voice_local {

struct HttpRequest {
  std::string method;
  std::string target;
  int minorVersion = 1;                                      // HTTP/1.minor
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  // The first value of `lowerName`, if present.
  std::optional<std::string_view> header(std::string_view lowerName) const;
  bool keep_alive() const;
  bool expects_continue() const;
  // The target without its query.
  std::string_view path() const;
};

struct HttpLimits {
  size_t maxRequestLineBytes = 8 * 1024;
  size_t maxHeadBytes = 16 * 1024;
  size_t maxHeaderCount = 64;
  size_t maxBodyBytes = 25u << 20;
};

class HttpRequestParser {
 public:
  enum class State { ReadingHead, ReadingBody, Complete, Failed };

  explicit HttpRequestParser(HttpLimits limits) : limits_(limits) {}

  // Consumes bytes of the current request and returns how many it used; stops
  // at the end of the request (the rest belongs to the next one) or at the
  // first error.
  size_t feed(std::string_view input);

  State state() const { return state_; }
  bool started() const { return started_; }
  // The head as read so far: valid from ReadingBody on (and in Failed when the
  // head was complete), so that refusals can still answer the request's origin.
  const HttpRequest& request() const { return request_; }
  bool head_complete() const { return headComplete_; }
  const Failure& failure() const { return failure_; }

  // Hands over the complete request and starts on the next one.
  HttpRequest take();

 private:
  size_t feed_head(std::string_view input);
  size_t feed_body(std::string_view input);
  size_t feed_chunked(std::string_view input);
  bool parse_head();
  bool check_framing();
  bool fail(int status, std::string reason);
  bool append_body(std::string_view bytes);

  enum class ChunkStep { Size, Data, DataEnd, Trailer };

  HttpLimits limits_;
  State state_ = State::ReadingHead;
  bool started_ = false;
  bool headComplete_ = false;
  size_t leadingEmptyBytes_ = 0;
  std::string head_;  // bytes of the head so far
  HttpRequest request_;
  Failure failure_;
  bool chunked_ = false;
  uint64_t remaining_ = 0;  // of the Content-Length body or of the current chunk
  ChunkStep chunkStep_ = ChunkStep::Size;
  std::string line_;  // chunk-size line or trailer line being read
  size_t trailerBytes_ = 0;
};

// "Content-Length: -1" and friends: a length is 1 to 19 decimal digits, nothing else.
std::optional<uint64_t> parse_content_length(std::string_view value);

}  // namespace voice_local
