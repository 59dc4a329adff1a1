#pragma once
// WebKitGTK's MediaRecorder writes MP4 whose top-level boxes are sometimes
// repeated verbatim (ftyp ftyp moov ... moof moof mdat), which the demuxer
// rejects. The page drops those repeats before sending; doing the same here
// keeps a recording usable when it arrives unrepaired.
#include <string>
#include <string_view>

namespace voice_local {

// Returns the bytes with every top-level box that is byte-identical to the
// box just before it removed. Input that does not start with an ISO base media
// file box ("ftyp") comes back unchanged; a truncated or malformed box ends the
// walk and the remainder is kept as it is.
std::string drop_repeated_top_level_boxes(std::string bytes);

}  // namespace voice_local
