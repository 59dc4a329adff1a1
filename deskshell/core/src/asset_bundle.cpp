/*
 * Looks up and decompresses assets held as Brotli-compressed entries. find hashes the key with the
 * index's seed, picks a displacement by bucket and derives one slot from hash and displacement, so
 * a lookup probes a single entry and confirms it by comparing the stored key. lookup then streams
 * that entry's body through decompress_asset_body, which checks the output against the recorded
 * content size. asset_key turns a path into the key form: a leading "/" and valid UTF-8. The
 * bundle also totals compressed and content sizes and gathers the script hash sources for a
 * document.
 */
#include "deskshell/asset_bundle.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "deskshell/asset_utf8.hpp"

namespace deskshell {
namespace {

// Streaming window for both sides of the decoder: bounded stack use however
// large a body is.
constexpr std::size_t kWindowBytes = 4096;

// Lets unique_ptr destroy the decoder on every return path of decompress_asset_body, including the
// early failures.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};
using DecoderPtr = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

const AssetEntry* AssetBundle::find(std::string_view key) const noexcept {
  // Empty tables, or a key longer than any stored key, cannot match, so no hash is computed; the
  // empty checks also keep bucket and slot from being derived against a size of zero.
  if (entries_.empty() || index_.displacements.empty() || key.size() > index_.longestKey) {
    return nullptr;
  }
  const std::uint64_t hash = asset_key_hash(index_.seed, key);
  const AssetDisplacement displacement =
      index_.displacements[asset_bucket(hash, index_.displacements.size())];
  const AssetEntry& entry = entries_[asset_slot(hash, displacement, entries_.size())];
  // The slot is only a candidate, since any key hashes to some slot; comparing the stored key is
  // what rejects keys that are not in the bundle.
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetBundle::lookup(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return decompress_asset_body(*entry);
}

std::vector<std::string_view> AssetBundle::hash_sources(std::string_view documentKey) const {
  // Global script hashes come first, then those of every document entry whose key equals
  // documentKey; an unknown key gets the global list alone.
  std::vector<std::string_view> sources(scriptHashes_.begin(), scriptHashes_.end());
  for (const DocumentScriptHashes& document : documentHashes_) {
    if (document.documentKey == documentKey) {
      sources.insert(sources.end(), document.hashSources.begin(), document.hashSources.end());
    }
  }
  return sources;
}

std::size_t AssetBundle::compressed_size() const noexcept {
  std::size_t total = 0;
  for (const AssetEntry& entry : entries_) total += entry.body.size();
  return total;
}

std::size_t AssetBundle::content_size() const noexcept {
  std::size_t total = 0;
  for (const AssetEntry& entry : entries_) total += entry.contentSize;
  return total;
}

std::optional<std::vector<std::uint8_t>> decompress_asset_body(const AssetEntry& entry) {
  // Null allocator functions select the library's default allocation.
  DecoderPtr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> content;
  content.reserve(entry.body.size());
  std::array<std::uint8_t, kWindowBytes> window;

  const std::uint8_t* nextIn = entry.body.data();
  std::size_t unread = entry.body.size();  // not yet handed to the decoder
  // Input is handed over at most kWindowBytes at a time and `unread` counts the rest: a 10000-byte
  // body starts with 4096 available and 5904 unread.
  std::size_t availableIn = std::min(unread, kWindowBytes);
  unread -= availableIn;

  for (;;) {
    std::uint8_t* nextOut = window.data();
    std::size_t availableOut = window.size();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    const std::size_t produced = window.size() - availableOut;
    // More than was recorded means a damaged body; stop before it grows.
    if (produced > entry.contentSize - content.size()) return std::nullopt;
    content.insert(content.end(), window.data(), window.data() + produced);

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Success counts only when all input was consumed and exactly the recorded size came out;
        // trailing bytes or a short result mean the body does not match its entry.
        if (availableIn != 0 || unread != 0 || content.size() != entry.contentSize) {
          return std::nullopt;
        }
        return content;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (unread == 0) return std::nullopt;  // truncated stream
        availableIn = std::min(unread, kWindowBytes);
        unread -= availableIn;
        break;
      // The output window filled up; the next pass gives the decoder a fresh window with the same
      // remaining input.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::string asset_key(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 1);
  // A path that already starts with "/" gets no second one; an empty path becomes "/".
  if (path.empty() || path.front() != '/') key.push_back('/');
  if (is_valid_utf8(path)) {
    key.append(path);
  } else {
    key.append(repair_utf8(path));
  }
  return key;
}

}  // namespace deskshell
