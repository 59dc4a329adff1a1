#pragma once
// The HTTP face of the service: one route, POST {base}/voice/converse, plus its
// CORS preflight, on 127.0.0.1 only. Every refusal is a 4xx (or 413) with a
// plain-text reason that the page can show as it stands.
#include <httplib.h>

#include <string>

#include "converse_service.hpp"
#include "cors_policy.hpp"
#include "outcome.hpp"
#include "service_options.hpp"

namespace voice_local {

class VoiceHttpServer {
 public:
  VoiceHttpServer(const ServiceOptions& options, ConverseService& service);

  // Binds 127.0.0.1 and returns the port (the chosen one when asked for 0).
  Outcome<int> bind();
  // Serves until stop(); returns false when serving could not start.
  bool serve();
  void stop() { server_.stop(); }

  const std::string& converse_path() const { return conversePath_; }

 private:
  void handle_converse(const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& reader);
  void handle_preflight(const httplib::Request& req, httplib::Response& res);
  void handle_error(const httplib::Request& req, httplib::Response& res);
  Outcome<std::string> read_body(const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader);
  bool add_cors_headers(const httplib::Request& req, httplib::Response& res) const;

  const ServiceOptions& options_;
  ConverseService& service_;
  CorsPolicy cors_;
  std::string conversePath_;
  httplib::Server server_;
};

}  // namespace voice_local
