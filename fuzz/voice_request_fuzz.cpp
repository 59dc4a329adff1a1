// Feeds arbitrary bytes to the voice service's request reading as a socket
// would deliver them, and the body of every complete request to the converse
// request parser. What must hold: the same result whether the bytes come at
// once or in pieces; nothing consumed beyond the input; a refusal is one of
// the statuses the service documents; a body never beyond its limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "converse_request.hpp"
#include "http_request_parser.hpp"

namespace {

using voice_local::HttpRequestParser;

void require(bool condition) {
  if (!condition) std::abort();
}

constexpr voice_local::HttpLimits kLimits{
    .maxRequestLineBytes = 512, .maxHeadBytes = 2048, .maxHeaderCount = 16, .maxBodyBytes = 4096};

struct Outcome {
  HttpRequestParser::State state;
  int status = 0;
  std::string body;
  std::string method;
  std::string target;
  size_t used = 0;
};

Outcome run(std::string_view input, size_t step) {
  HttpRequestParser parser(kLimits);
  size_t at = 0;
  while (at < input.size() && (parser.state() == HttpRequestParser::State::ReadingHead ||
                               parser.state() == HttpRequestParser::State::ReadingBody)) {
    const std::string_view piece = input.substr(at, step);
    const size_t used = parser.feed(piece);
    require(used <= piece.size());
    // A parser still reading has taken its whole piece.
    if (parser.state() == HttpRequestParser::State::ReadingHead ||
        parser.state() == HttpRequestParser::State::ReadingBody)
      require(used == piece.size());
    at += used;
  }
  Outcome out{parser.state()};
  out.used = at;
  if (parser.state() == HttpRequestParser::State::Failed) {
    out.status = parser.failure().status;
    require(!parser.failure().reason.empty());
    const int s = out.status;
    require(s == 400 || s == 411 || s == 413 || s == 414 || s == 415 || s == 431 || s == 505);
  } else if (parser.state() == HttpRequestParser::State::Complete) {
    const voice_local::HttpRequest request = parser.take();
    require(request.body.size() <= kLimits.maxBodyBytes);
    require(!request.method.empty() && !request.target.empty());
    out.body = request.body;
    out.method = request.method;
    out.target = request.target;
    require(parser.state() == HttpRequestParser::State::ReadingHead);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the piece size of the second run.
  const size_t step = 1 + data[0] % 13;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const Outcome whole = run(input, input.size() + 1);
  const Outcome pieces = run(input, step);
  require(whole.state == pieces.state);
  require(whole.status == pieces.status);
  require(whole.body == pieces.body && whole.method == pieces.method &&
          whole.target == pieces.target);
  if (whole.state == HttpRequestParser::State::Complete) {
    require(whole.used == pieces.used);
    auto parsed = voice_local::parse_converse_request(whole.body);
    if (!parsed) require(parsed.failure().status == 400 && !parsed.failure().reason.empty());
  }
  // The body alone, as the converse parser sees it after the framing.
  auto direct = voice_local::parse_converse_request(std::string(input));
  if (!direct) require(direct.failure().status == 400);
  return 0;
}
