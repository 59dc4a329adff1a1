#pragma once
// Shared steps of the operations on page-held resources: finding the
// caller's own resource named by an argument, handing out ids.
#include <deskshell/invocation.hpp>
#include <deskshell/page_args.hpp>
#include <deskshell/resource_table.hpp>
#include <memory>

namespace deskshell::gtk {

// The resources of a call belong to the web view that made it.
inline const std::string& owner_of(const Invocation& call) {
  return call.source.webViewLabel;
}

// The caller's resource named by argument `name`, of type T.
template <class T>
Result<std::shared_ptr<T>> resource_arg(ResourceTable& table, const Invocation& call,
                                        const PageArgs& args, std::string_view name = "rid") {
  auto id = args.rid(name);
  if (!id) return id.error();
  auto found = table.get<T>(owner_of(call), *id);
  if (!found) return make_error(args.operation() + ": " + found.error().message);
  return found;
}

// Stores a new resource for the caller and returns its id.
inline Result<ResourceId> store_resource(ResourceTable& table, const Invocation& call,
                                         std::shared_ptr<Resource> resource) {
  // The application's own page and other pages have separate budgets.
  auto id = table.add(owner_of(call), std::move(resource),
                      call.source.appPage ? ResourceHolder::AppPage : ResourceHolder::OtherPage);
  if (!id) return make_error(call.command + ": " + id.error().message);
  return id;
}

// The id under which the caller holds `resource`, storing it anew when the
// page had released it (or never held it, as with items the shell made).
inline Result<ResourceId> id_for(ResourceTable& table, const Invocation& call,
                                 const std::shared_ptr<Resource>& resource) {
  if (ResourceId id = table.id_of(owner_of(call), resource.get())) return id;
  return store_resource(table, call, resource);
}

}  // namespace deskshell::gtk
