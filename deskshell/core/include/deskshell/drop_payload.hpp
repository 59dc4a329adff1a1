#pragma once
// What a drop onto a shell window hands the page: the local paths of dropped
// files and the dropped links, read from the drag's text/uri-list (or plain
// text) data, with limits so a huge or malformed drop is refused with a
// reason instead of flooding the page.
//
// Page events (names and payloads, documented in README):
//   deskshell:drag-enter  {position: {x, y}}
//   deskshell:drag-over   {position: {x, y}}
//   deskshell:drag-drop   {paths: [..], urls: [..], position: {x, y}}
//   deskshell:drag-leave  null
// Positions are CSS pixels from the web view's top-left corner.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "deskshell/result.hpp"

namespace deskshell {

inline constexpr std::string_view kDragEnterEvent = "deskshell:drag-enter";
inline constexpr std::string_view kDragOverEvent = "deskshell:drag-over";
inline constexpr std::string_view kDragDropEvent = "deskshell:drag-drop";
inline constexpr std::string_view kDragLeaveEvent = "deskshell:drag-leave";

struct DropLimits {
  std::size_t maxItems = 10000;          // files and links together
  std::size_t maxTextBytes = 32u << 20;  // the whole uri-list
  std::size_t maxItemBytes = 64u << 10;  // one URI
};

struct DroppedItems {
  std::vector<std::string> paths;  // absolute local paths, valid UTF-8
  std::vector<std::string> urls;   // absolute URIs other than file:
  // One line per item left out and why (non-UTF-8 name, remote file, ...);
  // the rest of the drop is still delivered.
  std::vector<std::string> skipped;

  bool empty() const noexcept { return paths.empty() && urls.empty(); }
};

// The local path a file: URI names: host empty or "localhost", percent-
// decoded, absolute, no NUL byte, valid UTF-8 (names in other encodings
// cannot be handed to a page without changing them, so they are refused).
Result<std::string> local_path_from_file_uri(std::string_view uri);

// Reads text/uri-list data (RFC 2483: one URI a line, CRLF or LF, "#"
// comments). Fails as a whole when the data exceed the limits or hold no
// usable item; the error text says why.
Result<DroppedItems> read_dropped_uri_list(std::string_view data, const DropLimits& limits = {});

// Plain text dropped without a uri-list: accepted only when every non-empty
// line is an absolute URI (a dragged link or a list of them).
Result<DroppedItems> read_dropped_text(std::string_view data, const DropLimits& limits = {});

// A byte string for a log line: printable ASCII kept, everything else as
// \xNN (so names with newlines or foreign bytes stay on one readable line),
// cut after `max` bytes with "...".
std::string printable_for_log(std::string_view bytes, std::size_t max = 200);

nlohmann::json drop_position_payload(double x, double y);
nlohmann::json drop_event_payload(const DroppedItems& items, double x, double y);

// The page events of one drag over a window, from the toolkit's signals:
// the first motion enters, later motions that move go over, a drop or a
// leave ends it. Toolkits that announce a leave just before the drop
// (GTK does) call leave() only once they know no drop followed.
class DragSession {
 public:
  struct PageEvent {
    std::string_view name;
    nlohmann::json payload;
  };

  std::vector<PageEvent> motion(double x, double y);
  std::vector<PageEvent> leave();
  // The drop ends the drag: a drop event when the items were read, else
  // (refused) a leave so the page can clear what it showed on enter.
  std::vector<PageEvent> drop(const Result<DroppedItems>& items, double x, double y);
  bool inside() const noexcept { return inside_; }

 private:
  bool inside_ = false;
  double x_ = 0, y_ = 0;
};

}  // namespace deskshell
