#pragma once
// The static lookup of the asset table: a minimal perfect hash over the keys.
// The bundle generator searches a seed and one displacement pair per bucket
// so that every key lands in its own slot, and emits the entries in slot
// order. A lookup then costs one pass over the key and one key comparison.
// Header-only and free of dependencies, because the generator (a build tool)
// computes the very same slots.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace deskshell {

struct AssetDisplacement {
  std::uint32_t multiplier = 0;
  std::uint32_t offset = 0;
};

// 64-bit FNV-1a with the seed folded into the basis, finished with a
// MurmurHash3 mix so that both halves of the result are usable.
constexpr std::uint64_t asset_key_hash(std::uint64_t seed, std::string_view key) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ull ^ (seed * 0x9e3779b97f4a7c15ull);
  for (char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ull;
  hash ^= hash >> 33;
  return hash;
}

constexpr std::size_t asset_bucket(std::uint64_t hash, std::size_t bucketCount) noexcept {
  return static_cast<std::size_t>(((hash * 0x9e3779b97f4a7c15ull) >> 32) % bucketCount);
}

constexpr std::size_t asset_slot(std::uint64_t hash, AssetDisplacement displacement,
                                 std::size_t slotCount) noexcept {
  const std::uint64_t low = hash & 0xffffffffull;
  const std::uint64_t high = hash >> 32;
  return static_cast<std::size_t>(
      (low + std::uint64_t{displacement.multiplier} * high + displacement.offset) % slotCount);
}

}  // namespace deskshell
