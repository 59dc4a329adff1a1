#pragma once
// One page-to-native call as the bridge hands it to handlers: the command's
// full name, its arguments, where it came from, and a Reply that answers the
// page exactly once.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace deskshell {

// What the backend knows about the caller. WebKitGTK cannot tell which frame
// posted a message, so pageUrl is always the top-level page of the web view.
struct CallSource {
  std::string pageUrl;
  std::string windowLabel;
  std::string webViewLabel;
  // Set by the router: the page is one of the application's own (on the
  // shell's asset scheme), not a remote or development page.
  bool appPage = false;
};

using Bytes = std::vector<std::uint8_t>;

// Arguments are JSON (normally an object) or, when the page sent an
// ArrayBuffer or typed array, raw bytes.
using CallArgs = std::variant<nlohmann::json, Bytes>;

// Delivers exactly one answer to the page. Copies share one answer slot; the
// first resolve/reject wins and later ones are ignored. If every copy is
// destroyed unanswered, the page gets a rejection instead of a promise that
// never settles.
class Reply {
 public:
  // ok: `payload` is a serialized JSON value; !ok: `payload` is the error text.
  using Sink = std::function<void(bool ok, std::string payload)>;

  explicit Reply(Sink sink);
  Reply() = default;

  void resolve(const nlohmann::json& value) const;
  void reject(std::string message) const;
  bool answered() const noexcept;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

struct Invocation {
  std::string command;  // full name: "<module>.<operation>" or a bare app command
  CallArgs args;
  CallSource source;
  Reply reply;
};

}  // namespace deskshell
