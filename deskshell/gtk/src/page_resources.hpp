#pragma once
// Shared steps of the operations that work on page-held resources: reading
// the arguments, finding the caller's own resource, handing out ids.
#include <deskshell/page_args.hpp>
#include <deskshell/resource_table.hpp>

#include "shell_impl.hpp"

namespace deskshell::gtk {

// The resources of a call belong to the web view that made it.
inline const std::string& owner_of(const Invocation& call) {
  return call.source.webViewLabel;
}

// The caller's resource named by argument `name`, of type T.
template <class T>
Result<std::shared_ptr<T>> resource_arg(Shell& shell, const Invocation& call, const PageArgs& args,
                                        std::string_view name = "rid") {
  auto id = args.rid(name);
  if (!id) return id.error();
  auto found = shell.resources().get<T>(owner_of(call), *id);
  if (!found) return make_error(args.operation() + ": " + found.error().message);
  return found;
}

// Stores a new resource for the caller and returns its id.
inline Result<ResourceId> store_resource(Shell& shell, const Invocation& call,
                                         std::shared_ptr<Resource> resource) {
  auto id = shell.resources().add(
      owner_of(call), std::move(resource),
      call.source.appPage ? ResourceHolder::AppPage : ResourceHolder::OtherPage);
  if (!id) return make_error(call.command + ": " + id.error().message);
  return id;
}

// The id under which the caller holds `resource`, storing it anew when the
// page had released it (or never held it, as with items the shell made).
inline Result<ResourceId> id_for(Shell& shell, const Invocation& call,
                                 const std::shared_ptr<Resource>& resource) {
  if (ResourceId id = shell.resources().id_of(owner_of(call), resource.get())) return id;
  return store_resource(shell, call, resource);
}

// Registers an operation whose failures are answered with their error text.
inline void add_checked(CommandRouter& router, const char* name,
                        std::function<Result<nlohmann::json>(Invocation&)> fn) {
  router.add_operation(name, [fn = std::move(fn)](Invocation& call, const Scopes&) {
    auto result = fn(call);
    if (result)
      call.reply.resolve(*result);
    else
      call.reply.reject(result.error().message);
  });
}

}  // namespace deskshell::gtk
