/*
 * Serves asset-scheme requests from an AssetBundle. asset_request_path strips origin, query,
 * fragment and a trailing slash from the request URI and percent-decodes and repairs the rest into
 * a bundle path; answer_asset_request tries that path and a few fallbacks as keys, decompresses
 * the first usable entry and picks a content type by sniffing the body or else by suffix. Every
 * response, the not-found one included, carries the given Access-Control-Allow-Origin value.
 */
#include "deskshell/asset_request.hpp"

#include "deskshell/asset_utf8.hpp"
#include "deskshell/mime_sniff.hpp"
#include "deskshell/mime_suffix.hpp"
#include "deskshell/percent_decode.hpp"

namespace deskshell {
namespace {

constexpr std::string_view kNotFound = "asset not found: ";

bool ends_with(std::string_view text, std::string_view suffix) noexcept {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The content type is kept both in the contentType field and as a header.
SchemeResponse make_response(int status, std::string_view contentType, std::string_view allowOrigin,
                             std::vector<std::uint8_t> body) {
  SchemeResponse response;
  response.status = status;
  response.contentType = std::string(contentType);
  response.headers = {{"Content-Type", response.contentType},
                      {"Access-Control-Allow-Origin", std::string(allowOrigin)}};
  response.body = std::move(body);
  return response;
}

}  // namespace

std::string asset_request_path(std::string_view assetOrigin, std::string_view requestUri) {
  std::string_view uri = requestUri.substr(0, requestUri.find_first_of("?#"));
  std::string_view path;
  // The URI must be strictly longer than the origin and begin with it; otherwise the path stays
  // empty and the default document is served.
  if (uri.size() > assetOrigin.size() && uri.substr(0, assetOrigin.size()) == assetOrigin) {
    path = uri.substr(assetOrigin.size());
  }
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);

  std::string text = percent_decode(path);
  if (!is_valid_utf8(text)) text = repair_utf8(text);

  if (text.empty()) return std::string(kDefaultDocument);
  // Only one leading "/" and, above, one trailing "/" are removed.
  if (text.front() == '/') text.erase(0, 1);
  return text;
}

std::string_view asset_content_type(std::span<const std::uint8_t> body,
                                    std::string_view requestedPath) noexcept {
  // Paths ending in ".svg" skip sniffing, and a sniffed "text/plain" is not used; in both cases
  // the suffix decides.
  if (!ends_with(requestedPath, ".svg")) {
    if (const auto sniffed = sniff_content_type(body); sniffed && *sniffed != "text/plain") {
      return *sniffed;
    }
  }
  return content_type_for_suffix(requestedPath);
}

SchemeResponse answer_asset_request(const AssetBundle& bundle, std::string_view assetOrigin,
                                    std::string_view requestUri, std::string_view allowOrigin) {
  const std::string requestedPath = asset_request_path(assetOrigin, requestUri);

  // P is already text, so turning it into a key only adds the "/" in front.
  std::string key;
  // 12 bytes leave room for the leading "/" plus "/index.html" (11 characters).
  key.reserve(requestedPath.size() + 12);
  if (requestedPath.empty() || requestedPath.front() != '/') key.push_back('/');
  key.append(requestedPath);
  // keySize marks the end of P, so resize restores it before each candidate's suffix is added.
  const std::size_t keySize = key.size();
  const std::string defaultKey = "/" + std::string(kDefaultDocument);

  // Candidates in order: P, P + ".html", P + "/index.html", the default
  // document (skipped when P already named it: it would fail the same way).
  for (int candidate = 0; candidate < 4; ++candidate) {
    key.resize(keySize);
    if (candidate == 1) key.append(".html");
    if (candidate == 2) key.append("/index.html");
    if (candidate == 3) {
      if (key == defaultKey) break;
      key = defaultKey;
    }
    const AssetEntry* entry = bundle.find(key);
    if (entry == nullptr) continue;
    std::optional<std::vector<std::uint8_t>> body = decompress_asset_body(*entry);
    if (!body) continue;  // a damaged body counts as missing
    // Only bodies found under an ".html" key are repaired to valid UTF-8; other bodies are served
    // as stored.
    if (ends_with(key, ".html")) repair_utf8_in_place(*body);
    // The type is judged from the requested path, not the key that matched, so a fallback's
    // ".html" suffix does not enter it.
    const std::string_view type = asset_content_type(*body, requestedPath);
    return make_response(200, type, allowOrigin, std::move(*body));
  }

  // A miss is answered with status 500 and a plain-text message naming the requested path.
  std::vector<std::uint8_t> message(kNotFound.begin(), kNotFound.end());
  message.insert(message.end(), requestedPath.begin(), requestedPath.end());
  return make_response(500, "text/plain", allowOrigin, std::move(message));
}

}  // namespace deskshell
