/*
 * Incrementally parses one HTTP/1.0 or 1.1 request from bytes that may arrive in pieces. feed
 * passes input to feed_head until the head's closing empty line is found. parse_head then splits
 * the request line and headers, and check_framing decides whether a body follows and how it is
 * framed; feed_body or feed_chunked collects it. Each step returns how many bytes it consumed, so
 * the bytes of a following request stay with the caller. Every violation goes through fail, which
 * records a status and reason and enters Failed. take hands over a finished request and resets the
 * parser.
 */
#include "http_request_parser.hpp"

#include <algorithm>

namespace voice_local {
namespace {

// Checked in bytes against twice this count, so 32 leading CR or LF bytes are allowed, one CR LF
// pair per line.
constexpr size_t kMaxLeadingEmptyLines = 16;
constexpr size_t kMaxChunkLineBytes = 1024;
constexpr size_t kMaxChunkSizeDigits = 15;  // < 2^60; anything longer is not a real chunk

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

char lower_char(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_char(c);
  return out;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower_char(x) == lower_char(y);
         });
}

// Whether a comma-separated header value lists `token` (case-insensitive).
bool lists_token(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    const auto comma = value.find(',');
    // Each element is trimmed of spaces and tabs, so "Keep-Alive , close" lists both tokens.
    if (iequals(trim(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits off one line ending in LF (an optional CR before it is dropped);
// a CR anywhere else makes the line invalid.
bool next_line(std::string_view& text, std::string_view& line) {
  const auto lf = text.find('\n');
  line = text.substr(0, lf);
  text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // A line with no LF takes the rest of the text. The false result for an inner CR lets callers
  // reject stray carriage returns with 400.
  return line.find('\r') == std::string_view::npos;
}

}  // namespace

// Header names are stored lowercased, so lookups must pass lowercase names.
std::optional<std::string_view> HttpRequest::header(std::string_view lowerName) const {
  for (const auto& [name, value] : headers)
    if (name == lowerName) return std::string_view(value);
  return std::nullopt;
}

// HTTP/1.0 closes unless Connection lists keep-alive; HTTP/1.1 stays open unless Connection lists
// close.
bool HttpRequest::keep_alive() const {
  const auto connection = header("connection");
  if (minorVersion == 0) return connection && lists_token(*connection, "keep-alive");
  return !connection || !lists_token(*connection, "close");
}

// Only HTTP/1.1 requests can expect 100-continue; the value must be that token, ignoring
// surrounding whitespace and case.
bool HttpRequest::expects_continue() const {
  const auto expect = header("expect");
  return minorVersion >= 1 && expect && iequals(trim(*expect), "100-continue");
}

// The path stops at the first '?', so "/converse?x=1" gives "/converse".
std::string_view HttpRequest::path() const {
  const std::string_view t(target);
  return t.substr(0, t.find('?'));
}

std::optional<uint64_t> parse_content_length(std::string_view value) {
  value = trim(value);
  // At most 19 digits keep the value below 10^19, which fits in 64 bits (under about 1.8 × 10^19),
  // so the accumulation below cannot overflow.
  if (value.empty() || value.size() > 19) return std::nullopt;
  uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

// Returns false so that boolean checks can write return fail(...).
bool HttpRequestParser::fail(int status, std::string reason) {
  state_ = State::Failed;
  failure_ = Failure{status, std::move(reason)};
  return false;
}

size_t HttpRequestParser::feed(std::string_view input) {
  size_t used = 0;
  // The loop stops once the request is Complete or Failed and leaves the remaining input
  // unconsumed.
  while (used < input.size() && (state_ == State::ReadingHead || state_ == State::ReadingBody)) {
    const std::string_view rest = input.substr(used);
    used += state_ == State::ReadingHead ? feed_head(rest)
                                         : (chunked_ ? feed_chunked(rest) : feed_body(rest));
  }
  return used;
}

size_t HttpRequestParser::feed_head(std::string_view input) {
  size_t used = 0;
  // Empty lines before a request line are tolerated (some clients send a
  // CRLF after a body), but not without end.
  if (head_.empty()) {
    while (used < input.size() && (input[used] == '\r' || input[used] == '\n')) {
      started_ = true;
      ++used;
      if (++leadingEmptyBytes_ > 2 * kMaxLeadingEmptyLines) {
        fail(400, "malformed HTTP request: empty lines instead of a request line");
        return used;
      }
    }
    // Input made only of empty lines is consumed without starting the head.
    if (used == input.size()) return used;
  }
  started_ = true;
  const size_t before = head_.size();
  // At most maxHeadBytes + 4 bytes are buffered, so a terminator just past the limit can still be
  // found. With maxHeadBytes 8192 and 8190 bytes held, room is 6.
  const size_t room = limits_.maxHeadBytes + 4 - std::min(before, limits_.maxHeadBytes + 4);
  head_.append(input.substr(used, room));
  // The head ends at the first empty line: LF LF or LF CR LF.
  const size_t from = before >= 2 ? before - 2 : 0;
  size_t end = std::string::npos;
  for (size_t i = head_.find('\n', from); i != std::string::npos; i = head_.find('\n', i + 1)) {
    if (i + 1 < head_.size() && head_[i + 1] == '\n') {
      end = i + 2;
      break;
    }
    if (i + 2 < head_.size() && head_[i + 1] == '\r' && head_[i + 2] == '\n') {
      end = i + 3;
      break;
    }
  }
  if (end == std::string::npos) {
    const auto firstLf = head_.find('\n');
    // Without a terminator yet, an overlong first line is reported as 414 before an overlong head
    // as 431; otherwise the bytes are kept and more input is awaited.
    if ((firstLf == std::string::npos ? head_.size() : firstLf) > limits_.maxRequestLineBytes) {
      fail(414,
           "request line is longer than " + std::to_string(limits_.maxRequestLineBytes) + " bytes");
    } else if (head_.size() > limits_.maxHeadBytes) {
      fail(431, "request head is larger than " + std::to_string(limits_.maxHeadBytes) + " bytes");
    }
    return used + (head_.size() - before);
  }
  // Only bytes up to the terminator count as consumed. Bytes appended beyond it are cut from head_
  // and left for feed, which passes them to the body or back to the caller.
  const size_t taken = end - before;
  head_.resize(end);
  if (head_.size() > limits_.maxHeadBytes) {
    fail(431, "request head is larger than " + std::to_string(limits_.maxHeadBytes) + " bytes");
  } else if (parse_head() && check_framing()) {
    headComplete_ = true;
    // check_framing may already have marked a bodiless request Complete, so only a request still
    // reading its head moves on to its body.
    if (state_ == State::ReadingHead) state_ = State::ReadingBody;
  }
  return used + taken;
}

bool HttpRequestParser::parse_head() {
  std::string_view text(head_);
  std::string_view line;
  if (!next_line(text, line)) return fail(400, "malformed HTTP request: stray carriage return");
  if (line.size() > limits_.maxRequestLineBytes) {
    return fail(414, "request line is longer than " + std::to_string(limits_.maxRequestLineBytes) +
                         " bytes");
  }
  // The request line must hold exactly two spaces, separating method, target and version.
  const auto sp1 = line.find(' ');
  const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return fail(400, "malformed HTTP request line");
  }
  const std::string_view method = line.substr(0, sp1);
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = line.substr(sp2 + 1);
  if (!is_token(method) || method.size() > 32) return fail(400, "malformed HTTP method");
  // Targets may hold only visible ASCII, 0x21 to 0x7e.
  if (target.empty() ||
      !std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7f; })) {
    return fail(400, "malformed request target");
  }
  if (version == "HTTP/1.1") {
    request_.minorVersion = 1;
  } else if (version == "HTTP/1.0") {
    request_.minorVersion = 0;
  } else if (version.starts_with("HTTP/")) {
    return fail(505, "only HTTP/1.0 and HTTP/1.1 are spoken here");
  } else {
    return fail(400, "malformed HTTP version");
  }
  request_.method = method;
  request_.target = target;

  while (!text.empty()) {
    if (!next_line(text, line)) return fail(400, "malformed HTTP header: stray carriage return");
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') {
      return fail(400, "malformed HTTP header: folded lines are not accepted");
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) {
      return fail(400, "malformed HTTP header");
    }
    const std::string_view value = trim(line.substr(colon + 1));
    // Tabs are allowed in values, but other control bytes and DEL are not.
    if (std::any_of(value.begin(), value.end(), [](char c) {
          const auto u = static_cast<unsigned char>(c);
          return (u < 0x20 && c != '\t') || u == 0x7f;
        })) {
      return fail(400, "malformed HTTP header: control character in a value");
    }
    if (request_.headers.size() >= limits_.maxHeaderCount) {
      return fail(431, "more than " + std::to_string(limits_.maxHeaderCount) + " header fields");
    }
    // Values keep their case and are stored trimmed.
    request_.headers.emplace_back(lower(line.substr(0, colon)), std::string(value));
  }
  return true;
}

bool HttpRequestParser::check_framing() {
  std::optional<uint64_t> length;
  bool hasTransferEncoding = false;
  for (const auto& [name, value] : request_.headers) {
    if (name == "content-length") {
      const auto n = parse_content_length(value);
      if (!n) return fail(400, "malformed Content-Length: " + value);
      // Repeated Content-Length fields are accepted when they agree.
      if (length && *length != *n) return fail(400, "conflicting Content-Length fields");
      length = n;
    } else if (name == "transfer-encoding") {
      // Only a single Transfer-Encoding whose value is exactly chunked is read.
      if (hasTransferEncoding || !iequals(trim(value), "chunked")) {
        return fail(400, "unsupported transfer coding: " + value + " (only chunked is read)");
      }
      hasTransferEncoding = true;
    } else if (name == "content-encoding") {
      if (!iequals(trim(value), "identity")) {
        return fail(415, "unsupported content coding: " + value + "; send the body uncoded");
      }
    }
  }
  if (hasTransferEncoding && length) {
    return fail(400, "a request must not carry both Content-Length and Transfer-Encoding");
  }
  const std::string tooLarge =
      "request body is larger than " + std::to_string(limits_.maxBodyBytes >> 20) + " MiB";
  if (hasTransferEncoding) {
    chunked_ = true;
    chunkStep_ = ChunkStep::Size;
    return true;
  }
  if (length) {
    if (*length > limits_.maxBodyBytes) return fail(413, tooLarge);
    remaining_ = *length;
    // A zero length finishes the request at once, since no body feed will follow.
    if (remaining_ == 0) state_ = State::Complete;
    return true;
  }
  // Without a length or chunking, POST, PUT and PATCH get 411; other methods complete with no
  // body.
  if (request_.method == "POST" || request_.method == "PUT" || request_.method == "PATCH") {
    return fail(411, "send Content-Length or a chunked body");
  }
  state_ = State::Complete;
  return true;
}

bool HttpRequestParser::append_body(std::string_view bytes) {
  // request_.body never grows past maxBodyBytes, and the chunk-size check relies on this when it
  // subtracts.
  if (request_.body.size() + bytes.size() > limits_.maxBodyBytes) {
    return fail(
        413, "request body is larger than " + std::to_string(limits_.maxBodyBytes >> 20) + " MiB");
  }
  request_.body.append(bytes);
  return true;
}

size_t HttpRequestParser::feed_body(std::string_view input) {
  const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, input.size()));
  if (!append_body(input.substr(0, n))) return n;
  remaining_ -= n;
  if (remaining_ == 0) state_ = State::Complete;
  return n;
}

// Chunked bodies cycle through Size, Data and DataEnd for each chunk. A zero size moves to
// Trailer, whose empty line completes the request. line_ keeps a partial line between feeds.
size_t HttpRequestParser::feed_chunked(std::string_view input) {
  if (chunkStep_ == ChunkStep::Data) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, input.size()));
    if (!append_body(input.substr(0, n))) return n;
    remaining_ -= n;
    if (remaining_ == 0) chunkStep_ = ChunkStep::DataEnd;
    return n;
  }
  // The other steps read one line each.
  const auto lf = input.find('\n');
  const size_t take = lf == std::string_view::npos ? input.size() : lf + 1;
  line_.append(input.substr(0, take));
  // trailerBytes_ bounds all trailer lines together by maxHeadBytes, while kMaxChunkLineBytes
  // bounds each single line.
  if (chunkStep_ == ChunkStep::Trailer) trailerBytes_ += take;
  if (line_.size() > kMaxChunkLineBytes || trailerBytes_ > limits_.maxHeadBytes) {
    fail(400, "malformed chunked body: line too long");
    return take;
  }
  if (lf == std::string_view::npos) return take;
  std::string_view line(line_);
  // Drops the LF; a CR before it is dropped next.
  line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find('\r') != std::string_view::npos) {
    fail(400, "malformed chunked body: stray carriage return");
    return take;
  }

  switch (chunkStep_) {
    case ChunkStep::Size: {
      size_t digits = 0;
      uint64_t size = 0;
      while (digits < line.size() && hex_value(line[digits]) >= 0) {
        size = (size << 4) | static_cast<uint64_t>(hex_value(line[digits]));
        // Reading stops at the sixteenth digit, which the check below rejects.
        if (++digits > kMaxChunkSizeDigits) break;
      }
      // After the digits only whitespace or a ';' extension may follow: "1a;name=x" gives a chunk
      // of 26 bytes.
      const std::string_view after = trim(line.substr(std::min(digits, line.size())));
      if (digits == 0 || digits > kMaxChunkSizeDigits || (!after.empty() && after[0] != ';')) {
        fail(400, "malformed chunk size");
        return take;
      }
      // Comparing against the room left avoids adding a size of up to 60 bits to the body length.
      if (size > limits_.maxBodyBytes - request_.body.size()) {
        fail(413,
             "request body is larger than " + std::to_string(limits_.maxBodyBytes >> 20) + " MiB");
        return take;
      }
      remaining_ = size;
      chunkStep_ = size == 0 ? ChunkStep::Trailer : ChunkStep::Data;
      break;
    }
    case ChunkStep::DataEnd:
      // After a chunk's data the next line must be empty; any other bytes mean the data ran past
      // its stated size.
      if (!line.empty()) {
        fail(400, "malformed chunked body: chunk longer than its size");
        return take;
      }
      chunkStep_ = ChunkStep::Size;
      break;
    case ChunkStep::Trailer:
      if (line.empty()) state_ = State::Complete;  // trailer fields are read and ignored
      break;
    case ChunkStep::Data:
      break;
  }
  line_.clear();
  return take;
}

// The parser is rebuilt with the same limits, so the next request on the connection starts from a
// fresh state.
HttpRequest HttpRequestParser::take() {
  HttpRequest done = std::move(request_);
  *this = HttpRequestParser(limits_);
  return done;
}

}  // namespace voice_local
