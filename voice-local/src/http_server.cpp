/*
 * Runs the HTTP service with one serving thread that owns the listening socket, an eventfd and
 * every connection through epoll, plus worker threads that answer complete requests. Bytes go from
 * read_from into process_input and the parser; a complete request goes through dispatch into jobs_
 * under mutex_, and a worker's work() routes it, serializes the answer into done_ and writes the
 * eventfd. The serving thread's collect_done then hands those bytes to respond and write_to. After
 * writing, a connection waits for its next request or lingers before closing, and sweep_deadlines,
 * run about every 100 ms, closes or refuses connections that stall in any phase but Working.
 */
#include "http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace voice_local {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr size_t kReadChunk = 64 * 1024;
// read_from stops after this many bytes per event; the socket is registered without EPOLLET, so
// data still queued makes epoll report it again on the next round.
constexpr size_t kMaxReadPerEvent = 1 << 20;  // fairness between connections
// A lingering connection is closed once it has dropped more than four times the body limit; with a
// 25 MiB limit that is 100 MiB.
constexpr size_t kLingerBytesFactor = 4;
constexpr auto kSweepInterval = std::chrono::milliseconds(100);
// Marks a timestamp not yet set; as a deadline it never expires, because now >= max() is false.
constexpr Clock::time_point kNever = Clock::time_point::max();

const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Content";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

// Lowers ASCII A to Z only; every other byte is kept as it is.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Compares only the media type before the first ';', ignoring case and surrounding spaces:
// "Application/JSON ; charset=utf-8" becomes "application/json " and then "application/json", so
// it passes. An empty value leaves first at npos and fails.
bool is_json_content_type(std::string_view value) {
  const std::string type = lower(value.substr(0, value.find(';')));
  const auto first = type.find_first_not_of(' ');
  const auto last = type.find_last_not_of(' ');
  return first != std::string::npos && type.substr(first, last - first + 1) == "application/json";
}

// Each duration is printed with one decimal, so a decode of 12.34 ms appears as "decode;dur=12.3";
// snprintf truncates instead of overrunning the buffer.
std::string server_timing(const TurnTimings& t, double totalMs) {
  char text[160];
  std::snprintf(text, sizeof text,
                "decode;dur=%.1f, recognize;dur=%.1f, synthesize;dur=%.1f, total;dur=%.1f",
                t.decodeMs, t.recognizeMs, t.synthesizeMs, totalMs);
  return text;
}

// The status line is always HTTP/1.1; minorVersion only decides whether keep-alive must be named,
// since an HTTP/1.0 client closes by default. A 204 gets no Content-Length because it carries no
// body.
std::string serialize(const HttpResponse& res, bool close, int minorVersion, int idleSeconds) {
  std::string out =
      "HTTP/1.1 " + std::to_string(res.status) + " " + reason_phrase(res.status) + "\r\n";
  for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
  if (!res.contentType.empty()) out += "Content-Type: " + res.contentType + "\r\n";
  if (res.status != 204) out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
  if (close) {
    out += "Connection: close\r\n";
  } else {
    if (minorVersion == 0) out += "Connection: keep-alive\r\n";
    out += "Keep-Alive: timeout=" + std::to_string(idleSeconds) + "\r\n";
  }
  out += "\r\n";
  out += res.body;
  return out;
}

}  // namespace

// Per-socket state, touched only by the serving thread; workers receive just fd and id in a Job.
// Phase runs Reading, Working, Writing, then back to Reading or on to Lingering; refusals go from
// Reading straight to Writing.
struct VoiceHttpServer::Connection {
  enum class Phase { Reading, Working, Writing, Lingering };

  Connection(int fd, uint64_t id, uint32_t peer, HttpLimits limits)
      : fd(fd), id(id), peer(peer), parser(limits) {}

  int fd;
  // Tells apart successive connections that reuse the same descriptor number, so a late answer
  // never reaches the wrong client.
  uint64_t id;
  // IPv4 address in host byte order, the key into perPeer_.
  uint32_t peer;
  HttpRequestParser parser;
  Phase phase = Phase::Reading;
  // Output still to send lives in output, and written counts how much of it has gone.
  std::string input;  // received, not yet parsed (pipelined requests)
  std::string output;
  size_t written = 0;
  bool closeAfterWrite = false;
  // Allows one 100 Continue per request; reset in wait_for_next_request.
  bool continueSent = false;
  // Whether fd is in the epoll set, so watch picks ADD or MOD and close_connection deletes only
  // registered descriptors.
  bool watched = true;
  size_t lingered = 0;
  // Drives both the idle deadline and the eviction order.
  Clock::time_point waitingSince = Clock::now();  // start of the wait for the current request
  // headStarted and bodyStarted stay kNever until process_input sees the head begin or complete,
  // which selects the deadline sweep_deadlines applies.
  Clock::time_point headStarted = kNever;
  Clock::time_point bodyStarted = kNever;
  // Refreshed on every byte read or written, so the read gap measures silence, not total time.
  Clock::time_point lastProgress = Clock::now();
  Clock::time_point lingerStarted = kNever;
};

// Case-insensitive, by lowering both names; a linear scan.
bool HttpResponse::has_header(std::string_view name) const {
  const std::string wanted = lower(name);
  for (const auto& header : headers)
    if (lower(header.first) == wanted) return true;
  return false;
}

// Appends without replacing, so setting a name twice sends it twice; has_header guards where that
// matters.
void HttpResponse::set_header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
}

VoiceHttpServer::VoiceHttpServer(const ServiceOptions& options, ConverseService& service,
                                 ConnectionLimits limits)
    : options_(options),
      service_(service),
      limits_(limits),
      cors_(options.allowedOrigins),
      conversePath_(options.basePath + "/voice/converse") {
  // Only the body limit comes from the options; the other parser limits keep their defaults.
  httpLimits_.maxBodyBytes = options.maxBodyBytes;
  // Created here, not in serve(), so stop() can wake the loop at any time; a failure leaves -1,
  // which bind() reports.
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

VoiceHttpServer::~VoiceHttpServer() {
  // Closes what serve() left open, such as connections when serving never started.
  for (auto& [fd, c] : connections_) ::close(fd);
  if (listenFd_ >= 0) ::close(listenFd_);
  if (epollFd_ >= 0) ::close(epollFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void VoiceHttpServer::stop() {
  stopping_.store(true);
  // The write wakes epoll_wait; its result is ignored because the loop rechecks stopping_ on every
  // pass anyway.
  const uint64_t one = 1;
  if (wakeFd_ >= 0) [[maybe_unused]]
    auto n = ::write(wakeFd_, &one, sizeof one);
  jobReady_.notify_all();
}

Outcome<int> VoiceHttpServer::bind() {
  if (wakeFd_ < 0) return Failure{1, "cannot create an event descriptor"};
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return Failure{1, "cannot create a socket"};
  // SO_REUSEADDR only, never SO_REUSEPORT: a second service (or anyone's
  // process) must fail with "in use" instead of sharing the port silently.
  int yes = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(options_.port));
  // Only the loopback interface is bound, so other hosts cannot connect.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // With port 0 the kernel chooses the port, so an "in use?" hint would mislead.
  const std::string where = options_.port == 0
                                ? "127.0.0.1"
                                : "127.0.0.1:" + std::to_string(options_.port) + " (in use?)";
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 1024) != 0) {
    return Failure{1, "cannot bind " + where};
  }
  socklen_t length = sizeof address;
  // Reads back the bound port, which is the only way to learn the kernel's choice when port 0 was
  // asked for.
  if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return Failure{1, "cannot bind " + where};
  }
  return static_cast<int>(ntohs(address.sin_port));
}

bool VoiceHttpServer::serve() {
  // bind() must succeed first.
  if (listenFd_ < 0) return false;
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  if (epollFd_ < 0) return false;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listenFd_;
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev) != 0) return false;
  ev.data.fd = wakeFd_;
  // Both descriptors are stored in data.fd, so the loop tells them apart from connections by
  // comparing the number.
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev) != 0) return false;

  // Workers start only once epoll is ready; each blocks in work() until a job or stop arrives.
  for (int i = 0; i < options_.threads; ++i) workers_.emplace_back([this] { work(); });

  auto nextSweep = Clock::now() + kSweepInterval;
  std::vector<epoll_event> events(256);
  while (!stopping_.load()) {
    // Sleeps until the next sweep, clamped to 0..1000 ms; an overdue sweep gives 0, so epoll_wait
    // returns at once.
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(nextSweep - Clock::now()).count();
    const int n = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()),
                             static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
    // EINTR just repeats the loop; any other error leaves it and shuts down as if stopped.
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == listenFd_) {
        accept_all();
      } else if (fd == wakeFd_) {
        uint64_t count = 0;
        // Reading resets the eventfd counter, so several worker wake-ups collapse into one and
        // collect_done takes every finished job at once.
        [[maybe_unused]] auto r = ::read(wakeFd_, &count, sizeof count);
        collect_done();
      } else if (auto it = connections_.find(fd); it != connections_.end()) {
        on_event(*it->second, events[i].events);
      }
    }
    if (Clock::now() >= nextSweep) {
      sweep_deadlines();
      nextSweep = Clock::now() + kSweepInterval;
    }
  }

  // The flag is set again because the loop may have left through an error; workers are joined
  // before connections close, and queued jobs and unsent answers are dropped.
  stopping_.store(true);
  jobReady_.notify_all();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
  while (!connections_.empty()) close_connection(connections_.begin()->first);
  return true;
}

// ---- connections -------------------------------------------------------------

void VoiceHttpServer::accept_all() {
  // Accepts until the backlog is empty.
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // ECONNABORTED means the client gave up while queued; the next one may still be waiting.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // EMFILE and friends: the sweep frees descriptors; the backlog waits.
      return;
    }
    const uint32_t address = ntohl(peer.sin_addr.s_addr);
    bool room = true;
    // The peer cap is checked first and evicts only among that peer's connections; the global cap
    // then evicts from any peer. With a per-peer cap of 64, a peer's 65th connection closes that
    // peer's oldest Reading or Lingering one.
    if (perPeer_[address] >= limits_.maxConnectionsPerPeer)
      room = evict_oldest_unfinished(&address);
    if (room && connections_.size() >= limits_.maxConnections)
      room = evict_oldest_unfinished(nullptr);
    if (!room) {
      // Every connection of this peer is being answered: nothing to reclaim.
      ::close(fd);
      continue;
    }
    register_connection(fd, address);
  }
}

void VoiceHttpServer::register_connection(int fd, uint32_t peer) {
  // The id is taken even if registration then fails.
  auto c = std::make_unique<Connection>(fd, nextId_++, peer, httpLimits_);
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP;
  ev.data.fd = fd;
  // A connection epoll cannot watch is closed before it is counted in perPeer_.
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
    ::close(fd);
    return;
  }
  ++perPeer_[peer];
  connections_.emplace(fd, std::move(c));
}

// Frees a place by closing the connection that has waited longest without
// completing a request: a finished refusal first, then the oldest waiting one.
// Connections whose request is being answered are never taken.
bool VoiceHttpServer::evict_oldest_unfinished(const uint32_t* peer) {
  // A null peer means any peer's connection may be chosen; on equal waitingSince the first one met
  // in map order stays the victim.
  Connection* victim = nullptr;
  for (auto& [fd, c] : connections_) {
    if (peer && c->peer != *peer) continue;
    if (c->phase != Connection::Phase::Reading && c->phase != Connection::Phase::Lingering)
      continue;
    if (!victim) {
      victim = c.get();
      continue;
    }
    const bool cLingers = c->phase == Connection::Phase::Lingering;
    const bool vLingers = victim->phase == Connection::Phase::Lingering;
    if (cLingers != vLingers) {
      if (cLingers) victim = c.get();
    } else if (c->waitingSince < victim->waitingSince) {
      victim = c.get();
    }
  }
  if (!victim) return false;
  close_connection(victim->fd);
  return true;
}

void VoiceHttpServer::watch(Connection& c, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = c.fd;
  if (events == 0) {
    // Nothing to read or write while a worker answers; an error or hang-up
    // would be reported over and over, so the socket leaves the set.
    if (c.watched) epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
    c.watched = false;
    return;
  }
  // After a DEL the descriptor must be added again; MOD would fail on it.
  epoll_ctl(epollFd_, c.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &ev);
  c.watched = true;
}

void VoiceHttpServer::close_connection(int fd) {
  const auto it = connections_.find(fd);
  // Unknown descriptors are ignored, so closing twice is harmless.
  if (it == connections_.end()) return;
  // The peer is read before erase destroys the Connection; any reference callers hold to it is
  // dangling afterwards.
  const uint32_t peer = it->second->peer;
  if (it->second->watched) epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  ::close(fd);
  connections_.erase(it);
  // A peer's count is erased at zero, so the map keeps only peers with open connections.
  if (auto p = perPeer_.find(peer); p != perPeer_.end() && --p->second == 0) perPeer_.erase(p);
}

void VoiceHttpServer::on_event(Connection& c, uint32_t events) {
  // While Writing, EPOLLOUT continues the answer; any other readiness, errors and hang-ups
  // included, goes to read_from, where recv reports the end or the error and the connection
  // closes.
  if (c.phase == Connection::Phase::Writing && (events & EPOLLOUT)) return write_to(c);
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) read_from(c);
}

void VoiceHttpServer::read_from(Connection& c) {
  const int fd = c.fd;
  char buffer[kReadChunk];
  size_t total = 0;
  while (total < kMaxReadPerEvent) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      total += static_cast<size_t>(n);
      c.lastProgress = Clock::now();
      // Lingering bytes are counted and dropped, never parsed.
      if (c.phase == Connection::Phase::Lingering) {
        c.lingered += static_cast<size_t>(n);
        if (c.lingered > kLingerBytesFactor * httpLimits_.maxBodyBytes) return close_connection(fd);
        continue;
      }
      c.input.append(buffer, static_cast<size_t>(n));
      process_input(c);
      // process_input may have closed the connection, so the map is checked before c is touched
      // again; once the phase leaves Reading, unread bytes stay in the socket.
      if (!connections_.count(fd) || c.phase != Connection::Phase::Reading) return;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    // The peer has gone (or half-closed): there is nobody left to answer.
    return close_connection(fd);
  }
}

void VoiceHttpServer::process_input(Connection& c) {
  while (c.phase == Connection::Phase::Reading && !c.input.empty()) {
    // feed consumes at most one request, and erase keeps the pipelined bytes after it for the next
    // pass.
    const size_t used = c.parser.feed(c.input);
    c.input.erase(0, used);
    const auto now = Clock::now();
    // Starts the head deadline on the first pass where the parser reports a request begun.
    if (c.parser.started() && c.headStarted == kNever) c.headStarted = now;
    switch (c.parser.state()) {
      case HttpRequestParser::State::ReadingHead:
        return;
      case HttpRequestParser::State::ReadingBody:
        if (c.bodyStarted == kNever) {
          c.bodyStarted = now;
          // curl and others wait for this before sending a large body.
          if (c.parser.request().expects_continue() && !c.continueSent) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            c.continueSent = true;
            [[maybe_unused]] auto n =
                ::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
          }
        }
        return;
      case HttpRequestParser::State::Failed: {
        // The head is passed only when complete, so a refusal can carry CORS headers for the
        // request's Origin.
        const HttpRequest* head = c.parser.head_complete() ? &c.parser.request() : nullptr;
        const HttpResponse res = refusal(head, c.parser.failure());
        // Parse failures always close, with HTTP/1.1 framing, and then linger.
        return respond(c, serialize(res, true, 1, 0), true);
      }
      case HttpRequestParser::State::Complete:
        // take() resets the parser; the loop then ends because dispatch leaves Reading, so
        // pipelined input waits in c.input.
        return dispatch(c, c.parser.take());
    }
  }
}

void VoiceHttpServer::dispatch(Connection& c, HttpRequest request) {
  c.phase = Connection::Phase::Working;
  // While Working the socket is unwatched and sweep_deadlines sets no deadline, however long the
  // answer takes.
  watch(c, 0);
  {
    std::lock_guard lock(mutex_);
    if (jobs_.size() < limits_.maxQueuedRequests) {
      jobs_.push_back(Job{c.fd, c.id, std::move(request)});
      jobReady_.notify_one();
      return;
    }
  }
  // A full queue is answered at once on the serving thread with a closing 503; request was not
  // moved on this path.
  const HttpResponse busy =
      refusal(&request, Failure{503, "the voice service is busy; try again in a moment"});
  respond(c, serialize(busy, true, request.minorVersion, 0), true);
}

void VoiceHttpServer::respond(Connection& c, std::string bytes, bool close) {
  c.phase = Connection::Phase::Writing;
  c.output = std::move(bytes);
  c.written = 0;
  c.closeAfterWrite = close;
  c.lastProgress = Clock::now();
  watch(c, EPOLLOUT);
  // Writes at once; a short answer usually leaves within this call.
  write_to(c);
}

void VoiceHttpServer::write_to(Connection& c) {
  while (c.written < c.output.size()) {
    const ssize_t n =
        ::send(c.fd, c.output.data() + c.written, c.output.size() - c.written, MSG_NOSIGNAL);
    if (n > 0) {
      c.written += static_cast<size_t>(n);
      c.lastProgress = Clock::now();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    return close_connection(c.fd);
  }
  // Swapping with an empty string releases the buffer's capacity, which clear() would keep.
  std::string().swap(c.output);
  if (c.closeAfterWrite) return start_lingering(c);
  wait_for_next_request(c);
}

// The answer is out; what the client still sends (the rest of a refused body)
// is read and dropped for a while, so that closing does not reset the
// connection before the client has read the answer.
void VoiceHttpServer::start_lingering(Connection& c) {
  ::shutdown(c.fd, SHUT_WR);
  c.phase = Connection::Phase::Lingering;
  c.lingerStarted = Clock::now();
  c.lastProgress = c.lingerStarted;
  // Pipelined requests not yet parsed are dropped, since this connection answers nothing more.
  std::string().swap(c.input);
  watch(c, EPOLLIN | EPOLLRDHUP);
  // Drains what has already arrived; the peer's end of stream then closes the connection.
  read_from(c);
}

void VoiceHttpServer::wait_for_next_request(Connection& c) {
  c.phase = Connection::Phase::Reading;
  c.waitingSince = Clock::now();
  // Clearing the timestamps returns the connection to the idle deadline.
  c.headStarted = c.bodyStarted = kNever;
  c.continueSent = false;
  watch(c, EPOLLIN | EPOLLRDHUP);
  process_input(c);  // a pipelined request may already be here
}

void VoiceHttpServer::collect_done() {
  std::vector<Done> done;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock keeps mutex_ held only briefly; responding happens outside it.
    done.swap(done_);
  }
  for (auto& d : done) {
    const auto it = connections_.find(d.fd);
    // Skipped when the connection has closed or its descriptor now belongs to a different
    // connection.
    if (it == connections_.end() || it->second->id != d.id) continue;
    respond(*it->second, std::move(d.bytes), d.close);
  }
}

void VoiceHttpServer::sweep_deadlines() {
  const auto now = Clock::now();
  std::vector<int> expired;
  const auto readGap = std::chrono::seconds(options_.readTimeoutSeconds);
  for (auto& [fd, c] : connections_) {
    auto deadline = kNever;
    switch (c->phase) {
      case Connection::Phase::Reading:
        if (c->bodyStarted != kNever) {
          // Two bounds apply: a client sending a byte each second keeps lastProgress fresh, yet
          // still meets wholeBody, 60 s after the head ended by default.
          deadline = std::min(c->lastProgress + readGap, c->bodyStarted + limits_.wholeBody);
        } else if (c->headStarted != kNever) {
          deadline = c->headStarted + limits_.head;
        } else {
          deadline = c->waitingSince + limits_.idle;
        }
        break;
      case Connection::Phase::Writing:
        deadline = c->lastProgress + readGap;
        break;
      case Connection::Phase::Lingering:
        deadline = std::min(c->lastProgress + readGap, c->lingerStarted + limits_.linger);
        break;
      case Connection::Phase::Working:
        break;
    }
    if (now >= deadline) expired.push_back(fd);
  }
  // Expired descriptors are gathered first because expire may erase from connections_, which would
  // break the loop above.
  for (int fd : expired) {
    if (auto it = connections_.find(fd); it != connections_.end()) expire(*it->second);
  }
}

void VoiceHttpServer::expire(Connection& c) {
  // Only a Reading connection whose request has begun gets a 408; idle keep-alive, writing and
  // lingering ones are closed without an answer.
  if (c.phase != Connection::Phase::Reading || !c.parser.started()) return close_connection(c.fd);
  std::string reason;
  if (c.bodyStarted == kNever) {
    // The head limit is shown in whole seconds: 5000 ms gives "within 5 s".
    reason = "request head not received completely within " +
             std::to_string(limits_.head.count() / 1000) + " s";
  } else {
    reason = "request body was not received completely within " +
             std::to_string(options_.readTimeoutSeconds) + " s";
  }
  const HttpRequest* head = c.parser.head_complete() ? &c.parser.request() : nullptr;
  respond(c, serialize(refusal(head, Failure{408, reason}), true, 1, 0), true);
}

// ---- requests (worker threads) ---------------------------------------------

void VoiceHttpServer::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      jobReady_.wait(lock, [this] { return stopping_.load() || !jobs_.empty(); });
      // On stop a worker returns even if jobs are still queued; serve() then closes their
      // connections unanswered.
      if (stopping_.load()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    HttpResponse res;
    try {
      res = route(job.request);
    } catch (const std::bad_alloc&) {
      res = refusal(&job.request, Failure{503, "out of memory; try a shorter recording"});
    } catch (const std::exception& e) {
      res = refusal(&job.request, Failure{500, std::string("internal error: ") + e.what()});
    }
    const bool close = !job.request.keep_alive();
    std::string bytes = serialize(res, close, job.request.minorVersion,
                                  static_cast<int>(limits_.idle.count() / 1000));
    // The request, body included, is freed before malloc_trim, so its pages can be returned.
    job.request = {};
    // Large bodies leave freed pages behind in the allocator's arenas; hand
    // them back so the resident size returns to its resting level.
    malloc_trim(0);
    {
      std::lock_guard lock(mutex_);
      done_.push_back(Done{job.fd, job.id, std::move(bytes), close});
    }
    const uint64_t one = 1;
    // The serving thread wakes only after the lock is released.
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
  }
}

HttpResponse VoiceHttpServer::route(const HttpRequest& req) {
  // path() drops the query, so "/base/voice/converse?x=1" still matches; any other path gets 404
  // whatever the method.
  if (req.path() != conversePath_) {
    return refusal(&req, Failure{404, "not found: this service answers POST " + conversePath_});
  }
  if (req.method == "POST") return handle_converse(req);
  if (req.method == "OPTIONS") return handle_preflight(req);
  HttpResponse res = refusal(&req, Failure{405, "only POST is accepted here"});
  res.set_header("Allow", "POST, OPTIONS");
  return res;
}

bool VoiceHttpServer::add_cors_headers(const HttpRequest* req, HttpResponse& res) const {
  const auto origin = req ? req->header("origin") : std::nullopt;
  if (!origin) return false;
  // Vary is set whenever an Origin arrives, allowed or not, so cached answers stay apart per
  // origin; the result is true only when the origin is allowed.
  if (!res.has_header("Vary")) res.set_header("Vary", "Origin");
  if (!cors_.allows(*origin)) return false;
  res.set_header("Access-Control-Allow-Origin", std::string(*origin));
  res.set_header("Access-Control-Expose-Headers", "Server-Timing");
  res.set_header("Timing-Allow-Origin", std::string(*origin));
  return true;
}

HttpResponse VoiceHttpServer::refusal(const HttpRequest* req, const Failure& failure) const {
  HttpResponse res;
  res.status = failure.status;
  res.contentType = kPlainText;
  // The reason text itself is the body, shown to the user as it stands.
  res.body = failure.reason;
  add_cors_headers(req, res);
  return res;
}

HttpResponse VoiceHttpServer::handle_converse(const HttpRequest& req) {
  const auto start = Clock::now();
  if (req.body.empty()) return refusal(&req, Failure{400, "the request body is empty"});
  // A request without Host passes this check; one naming any other host is refused.
  if (const auto host = req.header("host"); host && !is_loopback_host(*host)) {
    return refusal(&req, Failure{403, "requests must be addressed to 127.0.0.1 or localhost"});
  }
  if (const auto origin = req.header("origin"); origin && !cors_.allows(*origin)) {
    return refusal(&req, Failure{403, "origin " + std::string(*origin) + " is not allowed"});
  }
  if (!is_json_content_type(req.header("content-type").value_or(""))) {
    return refusal(&req, Failure{415, "Content-Type must be application/json"});
  }

  auto request = parse_converse_request(req.body);
  if (!request) return refusal(&req, request.failure());
  auto answer = service_.answer(std::move(request.value()));
  if (!answer) return refusal(&req, answer.failure());

  // Measured from the start of this handler, so it covers validation, parsing and the answer but
  // not time spent queued.
  const double totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  HttpResponse res;
  add_cors_headers(&req, res);
  res.set_header("Server-Timing", server_timing(answer->timings, totalMs));
  res.set_header("Cache-Control", "no-store");
  res.contentType = "application/json";
  res.body = std::move(answer->json);
  return res;
}

HttpResponse VoiceHttpServer::handle_preflight(const HttpRequest& req) {
  if (const auto host = req.header("host"); host && !is_loopback_host(*host)) {
    return refusal(&req, Failure{403, "requests must be addressed to 127.0.0.1 or localhost"});
  }
  HttpResponse res;
  res.status = 204;
  res.set_header("Allow", "POST, OPTIONS");
  const auto origin = req.header("origin");
  // Without Origin the answer is a plain 204 carrying only Allow.
  if (!origin) return res;
  if (!cors_.allows(*origin)) {
    HttpResponse refused =
        refusal(&req, Failure{403, "origin " + std::string(*origin) + " is not allowed"});
    // A refused preflight still lists the methods, with Vary but no Allow-Origin, so the browser
    // blocks the request.
    refused.set_header("Allow", "POST, OPTIONS");
    return refused;
  }
  add_cors_headers(&req, res);
  res.set_header("Access-Control-Allow-Methods", "POST");
  res.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
  // The browser may reuse this preflight for 600 seconds.
  res.set_header("Access-Control-Max-Age", "600");
  return res;
}

}  // namespace voice_local
