#include "http_server.hpp"

#include <malloc.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <regex>

namespace voice_local {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr size_t kMaxDroppedBodyFactor = 4;

std::string regex_escape(const std::string& path) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(path, special, R"(\$&)");
}

void refuse(httplib::Response& res, const Failure& failure) {
  res.status = failure.status;
  res.set_content(failure.reason, kPlainText);
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool is_json_content_type(const std::string& value) {
  const std::string type = lower(value.substr(0, value.find(';')));
  const auto first = type.find_first_not_of(' ');
  const auto last = type.find_last_not_of(' ');
  return first != std::string::npos && type.substr(first, last - first + 1) == "application/json";
}

std::string server_timing(const TurnTimings& t, double totalMs) {
  char text[160];
  std::snprintf(text, sizeof text,
                "decode;dur=%.1f, recognize;dur=%.1f, synthesize;dur=%.1f, total;dur=%.1f",
                t.decodeMs, t.recognizeMs, t.synthesizeMs, totalMs);
  return text;
}

}  // namespace

VoiceHttpServer::VoiceHttpServer(const ServiceOptions& options, ConverseService& service)
    : options_(options),
      service_(service),
      cors_(options.allowedOrigins),
      conversePath_(options.basePath + "/voice/converse") {
  const int threads = options.threads;
  server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_.set_read_timeout(options.readTimeoutSeconds, 0);
  server_.set_write_timeout(options.readTimeoutSeconds, 0);
  server_.set_payload_max_length(options.maxBodyBytes);
  // SO_REUSEADDR only: the library's default adds SO_REUSEPORT, which lets a
  // second service (or anyone's process) share the port silently instead of
  // failing with "in use".
  server_.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  const std::string pattern = regex_escape(conversePath_);
  server_.Post(pattern, [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
    handle_converse(req, res, reader);
    // Large bodies leave freed pages behind in the allocator's arenas; hand
    // them back so the resident size returns to its resting level.
    malloc_trim(0);
  });
  server_.Options(pattern, [this](const httplib::Request& req, httplib::Response& res) {
    handle_preflight(req, res);
  });
  const auto methodNotAllowed = [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Allow", "POST, OPTIONS");
    refuse(res, Failure{405, "only POST is accepted here"});
  };
  server_.Get(pattern, methodNotAllowed);
  server_.set_error_handler(
      [this](const httplib::Request& req, httplib::Response& res) { handle_error(req, res); });
  server_.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::bad_alloc&) {
          refuse(res, Failure{503, "out of memory; try a shorter recording"});
        } catch (const std::exception& e) {
          refuse(res, Failure{500, std::string("internal error: ") + e.what()});
        } catch (...) {
          refuse(res, Failure{500, "internal error"});
        }
      });
}

Outcome<int> VoiceHttpServer::bind() {
  if (options_.port == 0) {
    const int port = server_.bind_to_any_port("127.0.0.1");
    if (port < 0) return Failure{1, "cannot bind 127.0.0.1"};
    return port;
  }
  if (!server_.bind_to_port("127.0.0.1", options_.port)) {
    return Failure{1, "cannot bind 127.0.0.1:" + std::to_string(options_.port) + " (in use?)"};
  }
  return options_.port;
}

bool VoiceHttpServer::serve() {
  return server_.listen_after_bind();
}

bool VoiceHttpServer::add_cors_headers(const httplib::Request& req, httplib::Response& res) const {
  if (!req.has_header("Origin")) return false;
  const std::string origin = req.get_header_value("Origin");
  if (!res.has_header("Vary")) res.set_header("Vary", "Origin");
  if (!cors_.allows(origin)) return false;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Expose-Headers", "Server-Timing");
  res.set_header("Timing-Allow-Origin", origin);
  return true;
}

Outcome<std::string> VoiceHttpServer::read_body(const httplib::Request& req, httplib::Response& res,
                                                const httplib::ContentReader& reader) {
  const size_t limit = options_.maxBodyBytes;
  const std::string limitText = std::to_string(limit >> 20) + " MiB";
  std::string body;
  if (req.has_header("Content-Length")) {
    const std::string declared = req.get_header_value("Content-Length");
    size_t length = 0;
    const auto [end, ec] =
        std::from_chars(declared.data(), declared.data() + declared.size(), length);
    if (ec == std::errc() && end == declared.data() + declared.size() && length <= limit) {
      body.reserve(length);
    }
  }
  if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
    return Failure{400, "the request body is empty"};
  }
  // A chunked body past the limit is read on and dropped (up to a bound) so
  // that the refusal reaches the client and the connection stays in step.
  bool tooLarge = false;
  size_t dropped = 0;
  const bool complete = reader([&](const char* data, size_t length) {
    if (!tooLarge && body.size() + length <= limit) {
      body.append(data, length);
      return true;
    }
    if (!tooLarge) {
      tooLarge = true;
      std::string().swap(body);
    }
    dropped += length;
    return dropped <= kMaxDroppedBodyFactor * limit;
  });
  const Failure tooLargeFailure{413, "request body is larger than " + limitText};
  if (complete) {
    if (tooLarge) return tooLargeFailure;
    if (body.empty()) return Failure{400, "the request body is empty"};
    return body;
  }
  // The rest of the body stays unread; tell the client not to reuse the connection.
  res.set_header("Connection", "close");
  if (tooLarge || res.status == 413) return tooLargeFailure;
  return Failure{408, "request body was not received completely within " +
                          std::to_string(options_.readTimeoutSeconds) + " s"};
}

void VoiceHttpServer::handle_converse(const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
  const auto start = Clock::now();
  add_cors_headers(req, res);

  // The body is read before any other check so that a refused request
  // leaves the connection in step for the next one.
  auto body = read_body(req, res, reader);
  if (!body) return refuse(res, body.failure());

  if (req.has_header("Host") && !is_loopback_host(req.get_header_value("Host"))) {
    return refuse(res, Failure{403, "requests must be addressed to 127.0.0.1 or localhost"});
  }
  if (req.has_header("Origin") && !cors_.allows(req.get_header_value("Origin"))) {
    return refuse(res,
                  Failure{403, "origin " + req.get_header_value("Origin") + " is not allowed"});
  }
  if (!is_json_content_type(req.get_header_value("Content-Type"))) {
    return refuse(res, Failure{415, "Content-Type must be application/json"});
  }

  auto request = parse_converse_request(std::move(body.value()));
  if (!request) return refuse(res, request.failure());
  auto answer = service_.answer(std::move(request.value()));
  if (!answer) return refuse(res, answer.failure());

  const double totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  res.status = 200;
  res.set_header("Server-Timing", server_timing(answer->timings, totalMs));
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::move(answer->json), "application/json");
}

void VoiceHttpServer::handle_preflight(const httplib::Request& req, httplib::Response& res) {
  if (req.has_header("Host") && !is_loopback_host(req.get_header_value("Host"))) {
    return refuse(res, Failure{403, "requests must be addressed to 127.0.0.1 or localhost"});
  }
  res.set_header("Allow", "POST, OPTIONS");
  if (!req.has_header("Origin")) {
    res.status = 204;
    return;
  }
  if (!add_cors_headers(req, res)) {
    return refuse(res,
                  Failure{403, "origin " + req.get_header_value("Origin") + " is not allowed"});
  }
  res.status = 204;
  res.set_header("Access-Control-Allow-Methods", "POST");
  res.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
  res.set_header("Access-Control-Max-Age", "600");
}

void VoiceHttpServer::handle_error(const httplib::Request& req, httplib::Response& res) {
  // Our own refusals already carry their reason; this fills in the ones the
  // HTTP layer makes by itself (unknown path, unparsable request, …).
  if (!res.has_header("Access-Control-Allow-Origin")) add_cors_headers(req, res);
  if (!res.body.empty()) return;
  std::string reason;
  switch (res.status) {
    case 400:
      reason = "malformed HTTP request";
      break;
    case 404:
      reason = "not found: this service answers POST " + conversePath_;
      break;
    case 408:
      reason = "request not received completely in time";
      break;
    case 413:
      reason =
          "request body is larger than " + std::to_string(options_.maxBodyBytes >> 20) + " MiB";
      break;
    case 414:
      reason = "request line too long";
      break;
    default:
      reason = "HTTP error " + std::to_string(res.status);
      break;
  }
  res.set_content(reason, kPlainText);
}

}  // namespace voice_local
