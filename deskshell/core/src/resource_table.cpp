/*
 * Keeps a per-owner table of shared resources keyed by numeric id, with separate entry and byte
 * budgets for each holder kind, and formats the error texts used for lookups. add checks the
 * owner's current usage against limits_.of(holder) before taking the next id from one counter
 * shared by all owners. close and the clear functions move resources out of the map before they
 * are destroyed. An owner's record is removed once its last entry closes.
 */
#include "deskshell/resource_table.hpp"

#include <cmath>

namespace deskshell {

namespace {
// 2^53 - 1, the largest integer a double holds exactly, so ids up to this value convert through
// resource_id_from without loss.
constexpr ResourceId kMaxSafeId = (ResourceId{1} << 53) - 1;
}

std::string resource_not_found_text(ResourceId id) {
  return "resource " + std::to_string(id) + " not found";
}

std::string wrong_kind_text(ResourceId id, std::string_view is, std::string_view wanted) {
  // Picks "an" for words that start with a lowercase vowel. wrong_kind_text(7, "image", "font")
  // gives "resource 7 is an image, not a font".
  auto article = [](std::string_view word) {
    return !word.empty() && std::string_view("aeiou").find(word[0]) != std::string_view::npos
               ? "an "
               : "a ";
  };
  return "resource " + std::to_string(id) + " is " + article(is) + std::string(is) + ", not " +
         article(wanted) + std::string(wanted);
}

ResourceId resource_id_from(double value) noexcept {
  // Returns 0 for NaN, infinities, values below 1, values above kMaxSafeId and non-integers such
  // as 2.5.
  if (!std::isfinite(value) || value < 1 || value > double(kMaxSafeId) ||
      std::floor(value) != value)
    return 0;
  return ResourceId(value);
}

ResourceTable::ResourceTable(ResourceLimits limits) : limits_(limits) {}

Result<ResourceId> ResourceTable::add(std::string_view owner, std::shared_ptr<Resource> resource,
                                      ResourceHolder holder) {
  if (!resource) return make_error("no resource to store");
  // Ids come from a single counter across all owners and are not handed back on close.
  if (nextId_ > kMaxSafeId) return make_error("resource ids are exhausted");
  auto it = owners_.find(owner);
  // An owner with no record counts as zero usage. Its record is created only after both checks
  // pass, so a refused add leaves no empty owner behind.
  const Usage used = it == owners_.end() ? Usage{} : it->second.of(holder);
  const ResourceBudget& budget = limits_.of(holder);
  if (used.entries >= budget.maxEntries)
    return make_error("too many resources: this page holds " + std::to_string(used.entries) +
                      ", the limit is " + std::to_string(budget.maxEntries) +
                      "; release some with resources.close");
  const std::size_t weight = resource->weight();
  // Compares against maxBytes - weight so the sum cannot overflow. With weight 30, maxBytes 100
  // and used 80, 80 > 70 refuses the add.
  if (weight > budget.maxBytes || used.bytes > budget.maxBytes - weight)
    return make_error("too much resource memory: this page would hold " +
                      std::to_string(used.bytes + weight) + " bytes, the limit is " +
                      std::to_string(budget.maxBytes) + "; release some with resources.close");
  if (it == owners_.end()) it = owners_.emplace(std::string(owner), Owned{}).first;
  const ResourceId id = nextId_++;
  it->second.entries.emplace(id, Entry{std::move(resource), holder});
  Usage& usage = it->second.of(holder);
  ++usage.entries;
  usage.bytes += weight;
  return id;
}

Result<std::shared_ptr<Resource>> ResourceTable::find(std::string_view owner, ResourceId id) const {
  auto it = owners_.find(owner);
  if (it == owners_.end()) return make_error(resource_not_found_text(id));
  auto entry = it->second.entries.find(id);
  if (entry == it->second.entries.end()) return make_error(resource_not_found_text(id));
  return entry->second.resource;
}

ResourceId ResourceTable::id_of(std::string_view owner, const Resource* resource) const {
  auto it = owners_.find(owner);
  if (it == owners_.end()) return 0;
  for (const auto& [id, entry] : it->second.entries)
    if (entry.resource.get() == resource) return id;
  return 0;
}

Result<void> ResourceTable::close(std::string_view owner, ResourceId id) {
  auto it = owners_.find(owner);
  if (it == owners_.end()) return make_error(resource_not_found_text(id));
  auto entry = it->second.entries.find(id);
  if (entry == it->second.entries.end()) return make_error(resource_not_found_text(id));
  // Take it out first: its destructor may run native code that looks here.
  std::shared_ptr<Resource> gone = std::move(entry->second.resource);
  Usage& usage = it->second.of(entry->second.holder);
  --usage.entries;
  usage.bytes -= gone->weight();
  it->second.entries.erase(entry);
  // Dropping an empty record makes count() and bytes() answer 0 through the not-found branch.
  if (it->second.entries.empty()) owners_.erase(it);
  return {};
}

void ResourceTable::clear_owner(std::string_view owner) {
  auto it = owners_.find(owner);
  if (it == owners_.end()) return;
  // The entries are moved out and the key is erased before gone is destroyed, so resource
  // destructors run after the owner has left owners_.
  Owned gone = std::move(it->second);
  owners_.erase(it);
}

void ResourceTable::clear() {
  // Moves the whole map out first for the same reason. clear() then puts owners_ in a known empty
  // state, because a moved-from map has unspecified contents.
  auto gone = std::move(owners_);
  owners_.clear();
}

std::size_t ResourceTable::count(std::string_view owner) const {
  auto it = owners_.find(owner);
  return it == owners_.end() ? 0 : it->second.entries.size();
}

std::size_t ResourceTable::count(std::string_view owner, ResourceHolder holder) const {
  auto it = owners_.find(owner);
  return it == owners_.end() ? 0 : it->second.of(holder).entries;
}

std::size_t ResourceTable::bytes(std::string_view owner) const {
  auto it = owners_.find(owner);
  // Byte totals are the sum of the app and other holder usages.
  return it == owners_.end() ? 0 : it->second.app.bytes + it->second.other.bytes;
}

}  // namespace deskshell
