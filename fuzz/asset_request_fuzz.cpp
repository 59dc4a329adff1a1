// Feeds arbitrary request URIs to the asset answer and checks what must hold
// for every one: either 200 with the bytes of a bundled file (HTML as repaired
// text) or 500 with "asset not found: " + the requested path, always valid
// text for the path and always the same two headers.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "deskshell/asset_request.hpp"
#include "deskshell/asset_utf8.hpp"
#include "fuzz_asset_extra.hpp"
#include "fuzz_asset_pages.hpp"

namespace {

constexpr std::string_view kOrigin = "zorva://localhost";

void require(bool condition) {
  if (!condition) std::abort();
}

// What each bundled file is served as.
std::vector<std::vector<std::uint8_t>> served_files(const deskshell::AssetBundle& bundle) {
  std::vector<std::vector<std::uint8_t>> files;
  for (const deskshell::AssetEntry& entry : bundle.entries()) {
    auto content = bundle.lookup(entry.key);
    require(content.has_value());
    if (entry.key.ends_with(".html")) deskshell::repair_utf8_in_place(*content);
    files.push_back(std::move(*content));
  }
  return files;
}

void check(const deskshell::AssetBundle& bundle,
           const std::vector<std::vector<std::uint8_t>>& files, std::string_view uri) {
  const std::string path = deskshell::asset_request_path(kOrigin, uri);
  require(deskshell::is_valid_utf8(path));
  const deskshell::SchemeResponse response =
      deskshell::answer_asset_request(bundle, kOrigin, uri, kOrigin);
  require(response.headers.size() == 2);
  require(response.headers[0].first == "Content-Type");
  require(response.headers[0].second == response.contentType);
  require(response.headers[1].second == kOrigin);
  if (response.status == 200) {
    bool known = false;
    for (const auto& file : files) known = known || file == response.body;
    require(known);
  } else {
    require(response.status == 500);
    require(response.contentType == "text/plain");
    const std::string expected = "asset not found: " + path;
    require(std::string(response.body.begin(), response.body.end()) == expected);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto pagesFiles = served_files(fuzz_assets::pages());
  static const auto extraFiles = served_files(fuzz_assets::extra());
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Both as a path on the application origin and as a whole URI.
  const std::string onOrigin = std::string(kOrigin) + std::string(input);
  for (std::string_view uri : {std::string_view(onOrigin), input}) {
    check(fuzz_assets::pages(), pagesFiles, uri);
    check(fuzz_assets::extra(), extraFiles, uri);
  }
  return 0;
}
