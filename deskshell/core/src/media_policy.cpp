/*
 * Grants a media request only when it asks for audio alone, without video or display, and the
 * top-level page is local.
 */
#include "deskshell/media_policy.hpp"

#include "deskshell/grant_table.hpp"

namespace deskshell {

bool grant_media_request(const MediaRequest& request, std::string_view topLevelUrl,
                         std::string_view assetScheme) noexcept {
  if (!request.audio || request.video || request.display) return false;
  return is_local_page(topLevelUrl, assetScheme);
}

}  // namespace deskshell
