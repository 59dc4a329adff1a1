#pragma once
// The HTTP face of the service: one route, POST {base}/voice/converse, plus its
// CORS preflight, on 127.0.0.1 only. Every refusal is a 4xx (or 5xx) with a
// plain-text reason that the page can show as it stands.
//
// One thread owns every socket and reads requests without blocking; only a
// complete request reaches a worker. An idle or slowly-sending client thus
// holds a file descriptor and a few bytes, never a worker, and the deadlines
// below close it; a peer's connections are capped by closing its oldest
// unfinished one, so the newest request (the user's) still gets through.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "converse_service.hpp"
#include "cors_policy.hpp"
#include "http_request_parser.hpp"
#include "outcome.hpp"
#include "service_options.hpp"

namespace voice_local {

// Connection bounds. A legitimate client sends a request within milliseconds of
// connecting (the app's largest is a 60 s recording, about 1.5 MB).
struct ConnectionLimits {
  std::chrono::milliseconds idle{5000};        // keep-alive: waiting for the next request
  std::chrono::milliseconds head{5000};        // from its first byte to the end of the head
  std::chrono::milliseconds wholeBody{60000};  // from the end of the head to the end of the body
  std::chrono::milliseconds linger{5000};      // reading what follows a refusal before closing
  size_t maxConnections = 512;
  size_t maxConnectionsPerPeer = 64;
  size_t maxQueuedRequests = 32;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType;
  std::string body;

  bool has_header(std::string_view name) const;
  void set_header(std::string name, std::string value);
};

class VoiceHttpServer {
 public:
  VoiceHttpServer(const ServiceOptions& options, ConverseService& service,
                  ConnectionLimits limits = {});
  ~VoiceHttpServer();
  VoiceHttpServer(const VoiceHttpServer&) = delete;
  VoiceHttpServer& operator=(const VoiceHttpServer&) = delete;

  // Binds 127.0.0.1 and returns the port (the chosen one when asked for 0).
  Outcome<int> bind();
  // Serves until stop(); returns false when serving could not start.
  bool serve();
  // Safe from any thread, before or during serve().
  void stop();

  const std::string& converse_path() const { return conversePath_; }

 private:
  struct Connection;
  struct Job {
    int fd;
    uint64_t id;
    HttpRequest request;
  };
  struct Done {
    int fd;
    uint64_t id;
    std::string bytes;
    bool close;
  };

  // Request handling (worker threads).
  HttpResponse route(const HttpRequest& req);
  HttpResponse handle_converse(const HttpRequest& req);
  HttpResponse handle_preflight(const HttpRequest& req);
  bool add_cors_headers(const HttpRequest* req, HttpResponse& res) const;
  HttpResponse refusal(const HttpRequest* req, const Failure& failure) const;
  void work();

  // Socket handling (the serving thread).
  void accept_all();
  void register_connection(int fd, uint32_t peer);
  bool evict_oldest_unfinished(const uint32_t* peer);
  void on_event(Connection& c, uint32_t events);
  void read_from(Connection& c);
  void process_input(Connection& c);
  void dispatch(Connection& c, HttpRequest request);
  void respond(Connection& c, std::string bytes, bool close);
  void write_to(Connection& c);
  void start_lingering(Connection& c);
  void wait_for_next_request(Connection& c);
  void collect_done();
  void sweep_deadlines();
  void expire(Connection& c);
  void watch(Connection& c, uint32_t events);
  void close_connection(int fd);

  const ServiceOptions& options_;
  ConverseService& service_;
  ConnectionLimits limits_;
  HttpLimits httpLimits_;
  CorsPolicy cors_;
  std::string conversePath_;

  int listenFd_ = -1;
  int epollFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  uint64_t nextId_ = 1;
  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
  std::unordered_map<uint32_t, size_t> perPeer_;

  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::deque<Job> jobs_;
  std::vector<Done> done_;
  std::vector<std::thread> workers_;
};

}  // namespace voice_local
