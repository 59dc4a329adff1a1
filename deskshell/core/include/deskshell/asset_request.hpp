#pragma once
// Answers a web view's request on the application origin from an
// AssetBundle. Pure: it reads only the bundle's constant data, never the
// disk, and every request gets either 200 with a bundle file or 500 with
// "asset not found: " + the requested path.
#include <span>
#include <string>
#include <string_view>

#include "deskshell/asset_bundle.hpp"
#include "deskshell/scheme.hpp"

namespace deskshell {

// The file every empty path and every miss falls back to.
inline constexpr std::string_view kDefaultDocument = "index.html";

// The requested path P of `requestUri`: query and fragment cut off, the
// origin prefix removed, one trailing "/" removed, percent-escapes decoded
// into text (U+FFFD for bytes that are not UTF-8), an empty path replaced by
// the default document, one leading "/" removed.
std::string asset_request_path(std::string_view assetOrigin, std::string_view requestUri);

// Content type of a served body requested as `requestedPath`: sniffed from
// the body unless the path ends with ".svg", otherwise by suffix.
std::string_view asset_content_type(std::span<const std::uint8_t> body,
                                    std::string_view requestedPath) noexcept;

// The full answer. `assetOrigin` is the application origin, e.g.
// "zorva://localhost"; `allowOrigin` the origin of the URL the requesting web
// view was created with, sent back as Access-Control-Allow-Origin.
SchemeResponse answer_asset_request(const AssetBundle& bundle, std::string_view assetOrigin,
                                    std::string_view requestUri, std::string_view allowOrigin);

}  // namespace deskshell
