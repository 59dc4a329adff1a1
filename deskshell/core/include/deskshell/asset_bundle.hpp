#pragma once
// The page files compiled into the program: every file of the page source
// directory as one Brotli stream, keyed by "/" + its relative path, plus the
// content-security hash sources of its scripts. The generator
// (deskshell/tools/bundle) emits an AssetBundle as constant data, so nothing
// is decompressed or copied at start and any thread may read it without a
// lock. Every lookup decompresses again into a buffer of its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "deskshell/asset_index.hpp"

namespace deskshell {

struct AssetEntry {
  std::string_view key;                // "/" + path relative to the page directory
  std::span<const std::uint8_t> body;  // one complete Brotli stream
  std::size_t contentSize = 0;         // bytes after decompression
};

// Hash sources of one document's inline scripts.
struct DocumentScriptHashes {
  std::string_view documentKey;
  std::span<const std::string_view> hashSources;
};

struct AssetIndex {
  std::uint64_t seed = 0;
  std::span<const AssetDisplacement> displacements;  // one per bucket
  std::size_t longestKey = 0;                        // longer keys cannot match
};

class AssetBundle {
 public:
  // `entries` must be in slot order of `index` (what the generator emits).
  constexpr AssetBundle(std::span<const AssetEntry> entries, AssetIndex index,
                        std::span<const std::string_view> scriptHashes,
                        std::span<const DocumentScriptHashes> documentHashes) noexcept
      : entries_(entries),
        index_(index),
        scriptHashes_(scriptHashes),
        documentHashes_(documentHashes) {}

  // The entry stored under exactly `key` (case-sensitive), or null.
  const AssetEntry* find(std::string_view key) const noexcept;

  // The uncompressed bytes stored under `key`; nothing when the key is
  // unknown or its body does not decompress to what was stored.
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;

  // The script hash list followed by the inline-script hashes of `documentKey`.
  std::vector<std::string_view> hash_sources(std::string_view documentKey) const;

  std::span<const AssetEntry> entries() const noexcept { return entries_; }
  const AssetIndex& index() const noexcept { return index_; }
  std::span<const std::string_view> script_hashes() const noexcept { return scriptHashes_; }
  std::size_t compressed_size() const noexcept;
  std::size_t content_size() const noexcept;

 private:
  std::span<const AssetEntry> entries_;
  AssetIndex index_;
  std::span<const std::string_view> scriptHashes_;
  std::span<const DocumentScriptHashes> documentHashes_;
};

// Decompresses one body through fixed 4 KiB windows. Nothing when the stream
// is damaged, truncated, followed by stray bytes or of another length than
// recorded.
std::optional<std::vector<std::uint8_t>> decompress_asset_body(const AssetEntry& entry);

// Turns a path into a key: text with U+FFFD for bytes that are not UTF-8,
// with "/" in front unless it already starts with one.
std::string asset_key(std::string_view path);

}  // namespace deskshell
