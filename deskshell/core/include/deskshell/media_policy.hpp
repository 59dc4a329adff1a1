#pragma once
// Which capture requests of a web view the shell grants. The engine cannot
// tell which frame asked, so the decision rests on the top-level page: only
// the application's own page may use the microphone, and nothing may capture
// the camera or the screen.
#include <string_view>

namespace deskshell {

struct MediaRequest {
  bool audio = false;
  bool video = false;
  bool display = false;  // screen or window capture
};

bool grant_media_request(const MediaRequest& request, std::string_view topLevelUrl,
                         std::string_view assetScheme) noexcept;

}  // namespace deskshell
