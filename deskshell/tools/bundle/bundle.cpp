// deskshell-bundle: compiles a directory of page files into an AssetBundle.
//
//   deskshell-bundle <directory> <qualified::function> <output.cpp> <depfile>
//
// Every regular file below <directory> becomes one entry keyed "/" + its
// relative path, compressed as one Brotli stream (quality 11, 22-bit window).
// Each ".js" file contributes "'sha256-<base64 of its SHA-256>'" to the
// script hash list. The output defines
//   const deskshell::AssetBundle& <qualified::function>();
// over constant data with a minimal perfect hash, and the depfile names every
// file and directory read, so adding, removing or editing a page file
// regenerates the bundle.
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "deskshell/asset_index.hpp"

namespace fs = std::filesystem;

namespace {

struct PageFile {
  std::string key;
  fs::path path;
  std::string content;
  std::string compressed;
};

struct PerfectHash {
  std::uint64_t seed = 0;
  std::vector<deskshell::AssetDisplacement> displacements;
  std::vector<std::size_t> slotOfFile;  // file index -> slot
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "deskshell-bundle: " << message << "\n";
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) fail("cannot read " + path.string());
  return content.str();
}

std::string compress(const std::string& content) {
  std::string out(BrotliEncoderMaxCompressedSize(content.size()), '\0');
  if (out.empty()) out.resize(16);  // the bound is 0 only when it overflows
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(11, 22, BROTLI_DEFAULT_MODE, content.size(),
                             reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    fail("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string hash_source(const std::string& content) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(content.data()),
                    static_cast<gssize>(content.size()));
  guint8 digest[32];
  gsize digestSize = sizeof digest;
  g_checksum_get_digest(checksum, digest, &digestSize);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, digestSize);
  std::string source = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return source;
}

// Displacement search: buckets with most keys first, each given the first
// (multiplier, offset) that puts all its keys into free, distinct slots. A
// bucket with no such pair restarts the search with the next seed.
std::optional<PerfectHash> try_seed(const std::vector<PageFile>& files, std::uint64_t seed) {
  const std::size_t slotCount = files.size();
  const std::size_t bucketCount = std::max<std::size_t>(1, (files.size() + 3) / 4);
  std::vector<std::uint64_t> hashes;
  std::vector<std::vector<std::size_t>> buckets(bucketCount);
  for (std::size_t i = 0; i < files.size(); ++i) {
    hashes.push_back(deskshell::asset_key_hash(seed, files[i].key));
    buckets[deskshell::asset_bucket(hashes.back(), bucketCount)].push_back(i);
  }
  std::vector<std::size_t> order(bucketCount);
  for (std::size_t b = 0; b < bucketCount; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  PerfectHash result{seed, std::vector<deskshell::AssetDisplacement>(bucketCount),
                     std::vector<std::size_t>(files.size())};
  std::vector<bool> taken(slotCount, false);
  const std::size_t multipliers = std::min<std::size_t>(slotCount, 256);
  for (std::size_t b : order) {
    if (buckets[b].empty()) continue;
    bool placed = false;
    for (std::size_t m = 0; m < multipliers && !placed; ++m) {
      for (std::size_t o = 0; o < slotCount && !placed; ++o) {
        const deskshell::AssetDisplacement d{static_cast<std::uint32_t>(m),
                                             static_cast<std::uint32_t>(o)};
        std::vector<std::size_t> slots;
        for (std::size_t file : buckets[b]) {
          const std::size_t slot = deskshell::asset_slot(hashes[file], d, slotCount);
          if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) break;
          slots.push_back(slot);
        }
        if (slots.size() != buckets[b].size()) continue;
        for (std::size_t k = 0; k < slots.size(); ++k) {
          taken[slots[k]] = true;
          result.slotOfFile[buckets[b][k]] = slots[k];
        }
        result.displacements[b] = d;
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return result;
}

PerfectHash find_perfect_hash(const std::vector<PageFile>& files) {
  for (std::uint64_t seed = 0; seed < 100000; ++seed) {
    if (auto found = try_seed(files, seed)) return *found;
  }
  fail("no perfect hash found for these keys");
}

// A C++ string literal holding exactly `bytes`.
std::string string_literal(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out.push_back(static_cast<char>(c));
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

std::string depfile_path(const fs::path& path) {
  std::string out;
  for (char c : path.string()) {
    if (c == ' ' || c == '#' || c == '\\') out.push_back('\\');
    if (c == '$') out.push_back('$');
    out.push_back(c);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: deskshell-bundle <directory> <qualified::function> <output.cpp> "
                 "<depfile>\n";
    return 2;
  }
  const fs::path directory = fs::absolute(argv[1]);
  const std::string qualified = argv[2];
  const fs::path output = argv[3];
  const fs::path depfile = argv[4];

  std::error_code error;
  if (!fs::is_directory(directory, error)) fail("no page directory at " + directory.string());

  std::vector<PageFile> files;
  std::vector<fs::path> directories = {directory};
  for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_directory()) {
      directories.push_back(it->path());
      continue;
    }
    if (!it->is_regular_file()) continue;
    const std::string relative = it->path().lexically_relative(directory).generic_string();
    PageFile file{"/" + relative, it->path(), {}, {}};
    // Request paths become text before lookup, so a name that is not UTF-8
    // could never be served.
    if (!g_utf8_validate(file.key.data(), static_cast<gssize>(file.key.size()), nullptr)) {
      fail("file name is not UTF-8: " + it->path().string());
    }
    files.push_back(std::move(file));
  }
  if (error) fail("cannot list " + directory.string() + ": " + error.message());
  std::sort(files.begin(), files.end(),
            [](const PageFile& a, const PageFile& b) { return a.key < b.key; });

  std::vector<std::string> scriptHashes;
  std::size_t longestKey = 0;
  for (PageFile& file : files) {
    file.content = read_file(file.path);
    file.compressed = compress(file.content);
    longestKey = std::max(longestKey, file.key.size());
    if (file.key.size() >= 3 && file.key.compare(file.key.size() - 3, 3, ".js") == 0) {
      scriptHashes.push_back(hash_source(file.content));
    }
  }
  const PerfectHash index = files.empty() ? PerfectHash{} : find_perfect_hash(files);

  std::string ns, name = qualified;
  if (auto pos = qualified.rfind("::"); pos != std::string::npos) {
    ns = qualified.substr(0, pos);
    name = qualified.substr(pos + 2);
  }

  std::ostringstream out;
  out << "// Generated by deskshell-bundle from " << directory.generic_string()
      << ". Do not edit.\n"
      << "#include <cstdint>\n#include <string_view>\n\n"
      << "#include \"deskshell/asset_bundle.hpp\"\n\n"
      << "namespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "// " << files[i].key.size() << "-byte key; " << files[i].content.size() << " bytes as "
        << files[i].compressed.size() << "\n"
        << "constexpr std::uint8_t kBody" << i << "[] = {";
    for (std::size_t b = 0; b < files[i].compressed.size(); ++b) {
      if (b % 16 == 0) out << "\n   ";
      out << " " << static_cast<int>(static_cast<unsigned char>(files[i].compressed[b])) << ",";
    }
    out << "\n};\n\n";
  }

  std::vector<std::size_t> fileInSlot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) fileInSlot[index.slotOfFile[i]] = i;

  if (!files.empty()) {
    out << "constexpr deskshell::AssetEntry kEntries[] = {\n";
    for (std::size_t slot = 0; slot < files.size(); ++slot) {
      const std::size_t i = fileInSlot[slot];
      out << "    {std::string_view(" << string_literal(files[i].key) << ", " << files[i].key.size()
          << "), kBody" << i << ", " << files[i].content.size() << "u},\n";
    }
    out << "};\n\nconstexpr deskshell::AssetDisplacement kDisplacements[] = {\n";
    for (const auto& d : index.displacements) {
      out << "    {" << d.multiplier << "u, " << d.offset << "u},\n";
    }
    out << "};\n\n";
  }
  if (!scriptHashes.empty()) {
    out << "constexpr std::string_view kScriptHashes[] = {\n";
    for (const std::string& source : scriptHashes) out << "    " << string_literal(source) << ",\n";
    out << "};\n\n";
  }
  // The document hash table stays empty: documents are stored unchanged and
  // no inline-script hashes are collected.
  out << "constexpr deskshell::AssetBundle kBundle{\n"
      << "    " << (files.empty() ? "{}" : "kEntries") << ",\n"
      << "    deskshell::AssetIndex{" << index.seed << "u, "
      << (files.empty() ? "{}" : "kDisplacements") << ", " << longestKey << "u},\n"
      << "    " << (scriptHashes.empty() ? "{}" : "kScriptHashes") << ",\n"
      << "    {}};\n\n"
      << "}  // namespace\n\n";
  if (!ns.empty()) out << "namespace " << ns << " {\n";
  out << "const deskshell::AssetBundle& " << name << "() { return kBundle; }\n";
  if (!ns.empty()) out << "}  // namespace " << ns << "\n";

  {
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file) fail("cannot write " + output.string());
  }
  std::ofstream deps(depfile, std::ios::binary | std::ios::trunc);
  deps << depfile_path(fs::absolute(output)) << ":";
  for (const fs::path& dir : directories) deps << " \\\n  " << depfile_path(dir);
  for (const PageFile& file : files) deps << " \\\n  " << depfile_path(file.path);
  deps << "\n";
  return deps ? 0 : 1;
}
