#include "deskshell/invocation.hpp"

#include <atomic>

namespace deskshell {

struct Reply::Slot {
  Sink sink;
  std::atomic<bool> answered{false};

  void answer(bool ok, std::string payload) {
    if (answered.exchange(true)) return;
    if (sink) sink(ok, std::move(payload));
  }
  ~Slot() {
    if (!answered.load()) answer(false, "command dropped without an answer");
  }
};

Reply::Reply(Sink sink) : slot_(std::make_shared<Slot>()) {
  slot_->sink = std::move(sink);
}

void Reply::resolve(const nlohmann::json& value) const {
  if (!slot_) return;
  // Lone surrogates or invalid UTF-8 in a value must not throw out of a
  // handler: replace them so the page still gets an answer.
  slot_->answer(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Reply::reject(std::string message) const {
  if (slot_) slot_->answer(false, std::move(message));
}

bool Reply::answered() const noexcept {
  return slot_ && slot_->answered.load();
}

}  // namespace deskshell
