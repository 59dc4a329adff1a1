// Page calls as a hostile page sends them: one bridge text through
// CommandRouter::route_text with the program's real grant table and its real
// command table. Every built-in operation is a stub that reads its
// arguments with the core's real argument readers and decisions (images,
// menus, links, paths), then answers in one of the ways real handlers do:
// resolve, reject, answer twice, drop the reply, or throw. The target checks
// that each call is answered exactly once: never twice, never not at all.
//
// The first byte picks the calling page (the shell's own page, a product
// page, a development page, a foreign page) and, with its high bits, how the
// stubs answer; the rest is the bridge text. The key is fixed so seeds can
// carry it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deskshell/command_router.hpp>
#include <deskshell/image_format.hpp>
#include <deskshell/image_resource.hpp>
#include <deskshell/launch_url.hpp>
#include <deskshell/operations.hpp>
#include <deskshell/page_args.hpp>
#include <deskshell/page_menu.hpp>
#include <deskshell/path_policy.hpp>
#include <stdexcept>
#include <string>

#include "handle_command.hpp"
#include "zorva_grants.hpp"

namespace {

using deskshell::Invocation;
using deskshell::Reply;
using deskshell::Scopes;

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";

enum class Answer { Resolve, Reject, Twice, Drop, Throw };
Answer g_answer = Answer::Resolve;

// Runs the core's reader for the operation's arguments; the result decides
// between resolving and rejecting, as a real handler would.
deskshell::Result<void> read_args(Invocation& call, const Scopes& scopes) {
  const std::string& cmd = call.command;
  if (cmd == "image.from_bytes") {
    auto bytes = deskshell::encoded_image_from_call(call);
    if (!bytes) return bytes.error();
    auto image = deskshell::inspect_encoded_image(*bytes);
    if (!image) return image.error();
    return {};
  }
  if (cmd == "opener.open_url") {
    auto args = deskshell::PageArgs::of(call);
    if (!args) return args.error();
    auto url = args->text("url", 1 << 16);
    if (!url) return url.error();
    auto launch = deskshell::checked_url_to_launch(scopes, *url);
    if (!launch) return launch.error();
    return {};
  }
  auto args = deskshell::PageArgs::of(call);
  if (!args) return args.error();
  if (cmd == "image.new") {
    auto image = deskshell::image_from_args(*args);
    if (!image) return image.error();
  } else if (cmd == "menu.new") {
    auto node = deskshell::menu_node_from_args(*args, "Zorva Code");
    if (!node) return node.error();
  } else if (cmd == "menu.set_accelerator") {
    auto text = args->text("accelerator");
    if (!text) return text.error();
    auto accel = deskshell::parse_accelerator(*text);
    if (!accel) return accel.error();
  } else if (cmd == "path.resolve_directory") {
    auto name = args->text("directory");
    if (!name) return name.error();
    return deskshell::check_directory_for_page(*name, call.source.appPage);
  } else if (cmd == "path.resolve") {
    const nlohmann::json* list = args->raw("paths");
    if (!list || !list->is_array()) return deskshell::make_error("no paths");
    std::vector<std::string> parts;
    for (const auto& p : *list) {
      if (!p.is_string()) return deskshell::make_error("not a text");
      parts.push_back(p.get<std::string>());
    }
    auto r = deskshell::resolve_path_for_page(parts, "/home/user", call.source.appPage);
    if (!r) return r.error();
  } else if (args->has("rid")) {
    auto id = args->rid();
    if (!id) return id.error();
  }
  return {};
}

void stub(Invocation& call, const Scopes& scopes) {
  auto read = read_args(call, scopes);
  switch (g_answer) {
    case Answer::Resolve:
    case Answer::Reject:
      if (read)
        call.reply.resolve(nullptr);
      else
        call.reply.reject(read.error().message);
      return;
    case Answer::Twice:
      call.reply.resolve(1);
      call.reply.reject("again");
      return;
    case Answer::Drop:
      return;  // every copy of the reply goes away unanswered
    case Answer::Throw:
      throw std::runtime_error("stub failed");
  }
}

struct Router {
  deskshell::GrantTable grants;
  deskshell::CommandRouter router;
  Router() : grants(zorva::build_grant_table("zorva.dev").value()), router(grants, "zorva") {
    for (const deskshell::OperationInfo& op : deskshell::kOperations)
      router.add_operation(std::string(op.name), stub);
    router.set_command_table(zorva::handle_command);
  }
};

const char* page(std::uint8_t which) {
  static const char* const pages[] = {
      "zorva://localhost/index.html", "https://app.zorva.dev/chat", "http://localhost:5173/",
      "https://evil.example/",        "http://127.0.0.2:8000/",     "zorva://other/x",
  };
  return pages[which % 6];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Router r;
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  g_answer = static_cast<Answer>((mode >> 4) % 5);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  int answers = 0;
  {
    Reply reply([&answers](bool, std::string) { ++answers; });
    r.router.route_text(text, kKey, {page(mode & 0x0f), (mode & 0x08) ? "other" : "main", "main"},
                        reply);
    if (answers > 1) std::abort();
  }
  // Every copy of the reply is gone now: the call must have been answered.
  if (answers != 1) std::abort();
  return 0;
}
