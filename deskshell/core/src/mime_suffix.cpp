/*
 * Maps a path's last dot-suffix to a content type by exact, case-sensitive lookup in a fixed
 * table, falling back to text/html for anything unlisted.
 */
#include "deskshell/mime_suffix.hpp"

#include <array>
#include <utility>

namespace deskshell {

std::string_view content_type_for_suffix(std::string_view path) noexcept {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes = {{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  // The suffix is whatever follows the last dot anywhere in the path, so "app.min.js" gives "js";
  // a path with no dot is compared whole, so "README" matches nothing.
  const std::size_t dot = path.rfind('.');
  const std::string_view suffix = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& [known, type] : kTypes) {
    if (suffix == known) return type;
  }
  return "text/html";
}

}  // namespace deskshell
