#pragma once
// Native objects that pages hold by number (images, menus, menu items, tray
// handles). Every entry belongs to the web view that created it: a page can
// reach only its own entries, and an id it does not own reads as unknown, so
// one page cannot even learn that another page's ids exist.
//
// Each web view may hold a bounded number of entries and a bounded number of
// bytes (images weigh their pixel bytes), so a page cannot grow the native
// side without limit. Entries made by the application's own page and by other
// pages (remote or development pages in the same web view) count against
// separate budgets, so a remote page cannot use up what the application's
// page needs. The backend clears a web view's entries when it commits a
// navigation to another document: nothing a page made outlives it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "deskshell/result.hpp"

namespace deskshell {

// Ids handed to pages. Kept below 2^53 so JavaScript numbers hold them exactly.
using ResourceId = std::uint64_t;

// "resource 7 is an image, not a menu item".
std::string wrong_kind_text(ResourceId id, std::string_view is, std::string_view wanted);

class Resource {
 public:
  virtual ~Resource() = default;
  // What the page is told when it passes an id of the wrong kind ("image").
  virtual std::string_view kind() const noexcept = 0;
  // Bytes counted against the owner's budget.
  virtual std::size_t weight() const noexcept { return 0; }
};

struct ResourceBudget {
  std::size_t maxEntries = 1024;
  std::size_t maxBytes = std::size_t{256} << 20;
};

// Whose budget an entry counts against.
enum class ResourceHolder { AppPage, OtherPage };

struct ResourceLimits {
  ResourceBudget appPage{};
  ResourceBudget otherPages{256, std::size_t{64} << 20};
  const ResourceBudget& of(ResourceHolder holder) const noexcept {
    return holder == ResourceHolder::AppPage ? appPage : otherPages;
  }
};

class ResourceTable {
 public:
  explicit ResourceTable(ResourceLimits limits = {});

  // Stores `resource` for `owner` (a web view label) against the budget of
  // `holder` and returns its new id.
  Result<ResourceId> add(std::string_view owner, std::shared_ptr<Resource> resource,
                         ResourceHolder holder = ResourceHolder::AppPage);

  // The entry `id` of `owner`, if it exists and is of type T.
  template <class T>
  Result<std::shared_ptr<T>> get(std::string_view owner, ResourceId id) const {
    auto found = find(owner, id);
    if (!found) return found.error();
    auto typed = std::dynamic_pointer_cast<T>(found.value());
    if (!typed) return make_error(wrong_kind_text(id, found.value()->kind(), T::kKind));
    return typed;
  }

  Result<std::shared_ptr<Resource>> find(std::string_view owner, ResourceId id) const;

  // The id under which `owner` already holds `resource`, or 0.
  ResourceId id_of(std::string_view owner, const Resource* resource) const;

  // Releases one entry; the object lives on while something else holds it.
  Result<void> close(std::string_view owner, ResourceId id);
  // Releases everything of one owner (its web view went away or moved on to
  // another document).
  void clear_owner(std::string_view owner);
  void clear();

  std::size_t count(std::string_view owner) const;
  std::size_t bytes(std::string_view owner) const;
  std::size_t count(std::string_view owner, ResourceHolder holder) const;
  const ResourceLimits& limits() const noexcept { return limits_; }

 private:
  struct Entry {
    std::shared_ptr<Resource> resource;
    ResourceHolder holder;
  };
  struct Usage {
    std::size_t entries = 0;
    std::size_t bytes = 0;
  };
  struct Owned {
    std::map<ResourceId, Entry> entries;
    Usage app, other;
    Usage& of(ResourceHolder h) { return h == ResourceHolder::AppPage ? app : other; }
    const Usage& of(ResourceHolder h) const { return h == ResourceHolder::AppPage ? app : other; }
  };
  ResourceLimits limits_;
  ResourceId nextId_ = 1;
  std::map<std::string, Owned, std::less<>> owners_;
};

// The text every lookup failure of an unknown, closed or foreign id uses.
std::string resource_not_found_text(ResourceId id);

// Reads a resource id from a JSON-like number given as double or integer:
// shared by the argument parsers. Returns 0 (never a valid id) when absent
// or not a positive integer below 2^53.
ResourceId resource_id_from(double value) noexcept;

}  // namespace deskshell
