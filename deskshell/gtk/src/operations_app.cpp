// The application and event modules.
#include <deskshell/window_label.hpp>

#include "shell_impl.hpp"

namespace deskshell::gtk {
namespace {

using json = nlohmann::json;

const json* object_args(const Invocation& call) {
  const auto* args = std::get_if<json>(&call.args);
  return args && args->is_object() ? args : nullptr;
}

// Event names travel into page scripts; keep them to the label alphabet.
const std::string* event_name(const Invocation& call) {
  const json* args = object_args(call);
  if (!args) return nullptr;
  auto it = args->find("event");
  if (it == args->end() || !it->is_string()) return nullptr;
  const std::string& name = it->get_ref<const std::string&>();
  return !name.empty() && is_valid_window_label(name) ? &name : nullptr;
}

constexpr const char* kBadEvent =
    "event names must be non-empty and only include alphanumeric characters, `-`, `/`, `:` and `_`";

}  // namespace

void Shell::emit_to_listeners(const std::string& event, const nlohmann::json& payload,
                              const std::string* target) {
  const std::string script =
      "window.__deskshell && window.__deskshell.__dispatch && window.__deskshell.__dispatch(" +
      json(event).dump() + "," + payload.dump(-1, ' ', false, json::error_handler_t::replace) +
      ");";
  for (const auto& [label, entry] : windows_) {
    if (target && label != *target) continue;
    if (entry->listeners.count(event) == 0) continue;
    webkit_web_view_evaluate_javascript(entry->webView, script.c_str(), gssize(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

void add_app_operations(Shell& shell, CommandRouter& router) {
  const ShellContext& ctx = shell.context();
  router.add_operation("app.name", [&ctx](Invocation& call, const Scopes&) {
    call.reply.resolve(ctx.identity.appName);
  });
  router.add_operation("app.version", [&ctx](Invocation& call, const Scopes&) {
    call.reply.resolve(ctx.identity.semanticVersion.to_string());
  });
  router.add_operation("app.identifier", [&ctx](Invocation& call, const Scopes&) {
    call.reply.resolve(ctx.config.appIdentifier);
  });
  router.add_operation("app.shell_version", [](Invocation& call, const Scopes&) {
    call.reply.resolve(DESKSHELL_VERSION);
  });
  // The running program cannot tell which package format installed it.
  router.add_operation("app.bundle_type",
                       [](Invocation& call, const Scopes&) { call.reply.resolve(nullptr); });
  router.add_operation("app.supports_multiple_windows",
                       [](Invocation& call, const Scopes&) { call.reply.resolve(true); });
  // Application events are delivered like any other event; the listener
  // operations only register interest.
  router.add_operation("app.add_listener", [&shell](Invocation& call, const Scopes&) {
    const std::string* name = event_name(call);
    WindowEntry* entry = shell.window_by_label(call.source.windowLabel);
    if (!name || !entry) return call.reply.reject(kBadEvent);
    entry->listeners.insert(*name);
    call.reply.resolve(nullptr);
  });
  router.add_operation("app.remove_listener", [&shell](Invocation& call, const Scopes&) {
    const std::string* name = event_name(call);
    WindowEntry* entry = shell.window_by_label(call.source.windowLabel);
    if (!name || !entry) return call.reply.reject(kBadEvent);
    if (auto it = entry->listeners.find(*name); it != entry->listeners.end())
      entry->listeners.erase(it);
    call.reply.resolve(nullptr);
  });
}

void add_event_operations(Shell& shell, CommandRouter& router) {
  router.add_operation("event.listen", [&shell](Invocation& call, const Scopes&) {
    const std::string* name = event_name(call);
    WindowEntry* entry = shell.window_by_label(call.source.windowLabel);
    if (!name || !entry) return call.reply.reject(kBadEvent);
    entry->listeners.insert(*name);
    call.reply.resolve(nullptr);
  });
  router.add_operation("event.unlisten", [&shell](Invocation& call, const Scopes&) {
    const std::string* name = event_name(call);
    WindowEntry* entry = shell.window_by_label(call.source.windowLabel);
    if (!name || !entry) return call.reply.reject(kBadEvent);
    if (auto it = entry->listeners.find(*name); it != entry->listeners.end())
      entry->listeners.erase(it);
    call.reply.resolve(nullptr);
  });
  router.add_operation("event.emit", [&shell](Invocation& call, const Scopes&) {
    const std::string* name = event_name(call);
    if (!name) return call.reply.reject(kBadEvent);
    const json* args = object_args(call);
    json payload = args->contains("payload") ? (*args)["payload"] : json(nullptr);
    shell.emit_to_listeners(*name, payload, nullptr);
    call.reply.resolve(nullptr);
  });
  router.add_operation("event.emit_to", [&shell](Invocation& call, const Scopes&) {
    const std::string* name = event_name(call);
    if (!name) return call.reply.reject(kBadEvent);
    const json* args = object_args(call);
    auto target = args->find("target");
    if (target == args->end() || !target->is_string())
      return call.reply.reject("emit_to needs a target label");
    json payload = args->contains("payload") ? (*args)["payload"] : json(nullptr);
    shell.emit_to_listeners(*name, payload, &target->get_ref<const std::string&>());
    call.reply.resolve(nullptr);
  });
}

}  // namespace deskshell::gtk
