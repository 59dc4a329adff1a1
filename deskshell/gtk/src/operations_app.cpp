// The application and event modules.
#include <deskshell/page_args.hpp>
#include <deskshell/window_label.hpp>

#include "shell_impl.hpp"

namespace deskshell::gtk {
namespace {

using json = nlohmann::json;

// Answered for every refusal in the listener operations, including a calling window the registry
// does not know.
constexpr const char* kBadEvent =
    "event names must be non-empty and only include alphanumeric characters, `-`, `/`, `:` and `_`";

// Event names travel into page scripts; keep them to the label alphabet.
Result<std::string> event_name(const std::optional<PageArgs>& args) {
  const std::string* name = args ? args->string("event") : nullptr;
  // A missing or non-text event argument leaves name null and is refused the same way as an empty
  // or badly formed one.
  if (!name || name->empty() || !is_valid_window_label(*name)) return make_error(kBadEvent);
  return *name;
}

// The parse error is dropped here; event_name turns an absent value into kBadEvent, so callers
// never see PageArgs' own message.
std::optional<PageArgs> args_of(const Invocation& call) {
  auto args = PageArgs::of(call);
  if (!args) return std::nullopt;
  return std::move(args).value();
}

// event.listen / app.add_listener and their opposites: interest of the
// calling window in one event.
void add_listener_operations(CommandRouter& router, const WindowRegistry& windows,
                             EventListeners& listeners, const char* listen, const char* unlisten) {
  router.add_checked(listen, [&windows, &listeners](Invocation& call) -> Result<json> {
    auto name = event_name(args_of(call));
    // Interest from a window the registry lacks is refused, so no listener entry is made for a
    // label with no window.
    if (!name || !windows.has(call.source.windowLabel)) return make_error(kBadEvent);
    listeners.listen(call.source.windowLabel, *name);
    return json(nullptr);
  });
  router.add_checked(unlisten, [&windows, &listeners](Invocation& call) -> Result<json> {
    auto name = event_name(args_of(call));
    if (!name || !windows.has(call.source.windowLabel)) return make_error(kBadEvent);
    // Unlisten removes one registration only, matching one earlier listen.
    listeners.unlisten(call.source.windowLabel, *name);
    return json(nullptr);
  });
}

}  // namespace

// ctx, windows and listeners are captured by reference, so each must outlive the router that holds
// these handlers.
void add_app_operations(CommandRouter& router, const ShellContext& ctx,
                        const WindowRegistry& windows, EventListeners& listeners) {
  router.add_checked("app.name",
                     [&ctx](Invocation&) -> Result<json> { return json(ctx.identity.appName); });
  router.add_checked("app.version", [&ctx](Invocation&) -> Result<json> {
    // The version is answered as its text form.
    return json(ctx.identity.semanticVersion.to_string());
  });
  router.add_checked("app.identifier", [&ctx](Invocation&) -> Result<json> {
    return json(ctx.config.appIdentifier);
  });
  // DESKSHELL_VERSION is a compile-time macro of the shell, separate from the application's own
  // version above.
  router.add_checked("app.shell_version",
                     [](Invocation&) -> Result<json> { return json(DESKSHELL_VERSION); });
  // The running program cannot tell which package format installed it.
  router.add_checked("app.bundle_type", [](Invocation&) -> Result<json> { return json(nullptr); });
  router.add_checked("app.supports_multiple_windows",
                     [](Invocation&) -> Result<json> { return json(true); });
  // Application events are delivered like any other event; the listener
  // operations only register interest.
  add_listener_operations(router, windows, listeners, "app.add_listener", "app.remove_listener");
}

void add_event_operations(CommandRouter& router, const WindowRegistry& windows,
                          EventListeners& listeners) {
  add_listener_operations(router, windows, listeners, "event.listen", "event.unlisten");
  router.add_checked("event.emit", [&listeners](Invocation& call) -> Result<json> {
    auto args = args_of(call);
    auto name = event_name(args);
    if (!name) return name.error();
    // args is set here: event_name has already failed when args_of returned nothing.
    const json* payload = args->raw("payload");
    // A missing payload reaches pages as null, and the null target sends to every listening
    // window.
    listeners.emit(*name, payload ? *payload : json(nullptr), nullptr);
    return json(nullptr);
  });
  router.add_checked("event.emit_to", [&listeners](Invocation& call) -> Result<json> {
    auto args = args_of(call);
    auto name = event_name(args);
    if (!name) return name.error();
    // A label with no listening window is not an error: emit delivers nowhere and the call still
    // answers null.
    const std::string* target = args->string("target");
    if (!target) return make_error("emit_to needs a target label");
    const json* payload = args->raw("payload");
    listeners.emit(*name, payload ? *payload : json(nullptr), target);
    return json(nullptr);
  });
}

}  // namespace deskshell::gtk
