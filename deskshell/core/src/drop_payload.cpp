/*
 * Turns the data of a drag-and-drop into page events. read_dropped_uri_list and read_dropped_text
 * both run read_lines. It enforces the DropLimits, sorts each line into a local path (from a file:
 * URI), a link or a skip reason, and refuses the drop when nothing usable is left. DragSession
 * remembers whether the pointer is inside and where it last was, so motion, leave and drop calls
 * yield enter, over, leave and drop events in balanced order. The drop event carries the paths and
 * links as JSON.
 */
#include "deskshell/drop_payload.hpp"

#include <cmath>

#include "deskshell/asset_utf8.hpp"
#include "deskshell/percent_decode.hpp"

namespace deskshell {
namespace {

bool ascii_alpha(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// RFC 3986 scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
std::string_view uri_scheme(std::string_view uri) noexcept {
  if (uri.empty() || !ascii_alpha(uri[0])) return {};
  for (std::size_t i = 1; i < uri.size(); ++i) {
    const char c = uri[i];
    if (c == ':') return uri.substr(0, i);
    if (!(ascii_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) break;
  }
  return {};
}

// The second argument must already be lowercase; only the first is folded, and only for ASCII
// letters.
bool equals_ascii_lower(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) noexcept {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Splits on LF (a CR before it is trimmed); calls fn(line) for each line.
template <class Fn>
void for_each_line(std::string_view data, Fn&& fn) {
  // A final LF ends the loop without a call for an empty last line, so "a\n" yields one line;
  // blank lines in the middle are still passed on, and callers skip them.
  while (!data.empty()) {
    const std::size_t end = data.find('\n');
    fn(trim(data.substr(0, end)));
    if (end == std::string_view::npos) break;
    data.remove_prefix(end + 1);
  }
}

Result<DroppedItems> read_lines(std::string_view data, const DropLimits& limits,
                                bool commentsAllowed, bool textOnly) {
  if (data.size() > limits.maxTextBytes)
    return make_error("drop refused: its data hold " + std::to_string(data.size()) +
                      " bytes, more than the " + std::to_string(limits.maxTextBytes) +
                      " a drop may carry");
  // The first pass only counts items, so an oversized drop is refused before any path is decoded
  // or stored; it must skip exactly the lines the second pass skips for the count to hold.
  std::size_t count = 0;
  for_each_line(data, [&](std::string_view line) {
    if (!line.empty() && !(commentsAllowed && line.front() == '#')) ++count;
  });
  if (count > limits.maxItems)
    return make_error("drop refused: " + std::to_string(count) + " items, more than the " +
                      std::to_string(limits.maxItems) + " a drop may carry");

  DroppedItems items;
  // Set by any line without a scheme; in text mode one such line refuses the whole drop even when
  // other lines were links.
  bool notUri = false;
  for_each_line(data, [&](std::string_view line) {
    if (line.empty() || (commentsAllowed && line.front() == '#')) return;
    if (line.size() > limits.maxItemBytes) {
      items.skipped.push_back("left out an item of " + std::to_string(line.size()) +
                              " bytes (at most " + std::to_string(limits.maxItemBytes) +
                              "): " + printable_for_log(line, 80));
      return;
    }
    const std::string_view scheme = uri_scheme(line);
    if (scheme.empty()) {
      notUri = true;
      items.skipped.push_back("left out a line that is not an absolute URI: " +
                              printable_for_log(line));
      return;
    }
    if (equals_ascii_lower(scheme, "file")) {
      auto path = local_path_from_file_uri(line);
      if (path)
        items.paths.push_back(std::move(path).value());
      else
        items.skipped.push_back("left out " + printable_for_log(line) + ": " +
                                path.error().message);
      return;
    }
    if (!is_valid_utf8(line)) {
      items.skipped.push_back("left out a link that is not valid UTF-8: " +
                              printable_for_log(line));
      return;
    }
    items.urls.emplace_back(line);
  });
  if (textOnly && notUri) return make_error("drop refused: the dropped text is not a link");
  if (items.empty()) {
    std::string why = "drop refused: no file or link in it";
    if (!items.skipped.empty()) why += " (" + items.skipped.front() + ")";
    return make_error(std::move(why));
  }
  return items;
}

}  // namespace

Result<std::string> local_path_from_file_uri(std::string_view uri) {
  if (!equals_ascii_lower(uri_scheme(uri), "file")) return make_error("not a file: URI");
  // Skips "file:", the five characters uri_scheme has just confirmed at the start of the text.
  std::string_view rest = uri.substr(5);
  if (rest.substr(0, 2) != "//") return make_error("not an absolute file: URI");
  rest.remove_prefix(2);
  const std::size_t slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !equals_ascii_lower(host, "localhost"))
    return make_error("a file on another machine (" + printable_for_log(host, 80) + ")");
  if (slash == std::string_view::npos) return make_error("no path");
  std::string_view encoded = rest.substr(slash);
  // A query or fragment is not part of a file name ("#" and "?" in names
  // arrive percent-encoded).
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  std::string path = percent_decode(encoded);
  // Checked after decoding, since an encoded NUL only becomes a byte once decoded.
  if (path.find('\0') != std::string::npos) return make_error("the name holds a NUL byte");
  if (!is_valid_utf8(path))
    return make_error("the name is not valid UTF-8, so it cannot be handed to the page unchanged");
  return path;
}

Result<DroppedItems> read_dropped_uri_list(std::string_view data, const DropLimits& limits) {
  return read_lines(data, limits, true, false);
}

Result<DroppedItems> read_dropped_text(std::string_view data, const DropLimits& limits) {
  return read_lines(data, limits, false, true);
}

std::string printable_for_log(std::string_view bytes, std::size_t max) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(std::min(bytes.size(), max) + 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == max) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The backslash is escaped too, so a literal "\x41" in the input cannot pass for an escaped
    // byte; a tab in "a\tb" comes out as "a\x09b".
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(char(c));
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

nlohmann::json drop_position_payload(double x, double y) {
  // JSON has no NaN or infinity, so a non-finite coordinate is sent as 0.
  auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  return {{"position", {{"x", finite(x)}, {"y", finite(y)}}}};
}

nlohmann::json drop_event_payload(const DroppedItems& items, double x, double y) {
  nlohmann::json payload = drop_position_payload(x, y);
  payload["paths"] = items.paths;
  payload["urls"] = items.urls;
  return payload;
}

std::vector<DragSession::PageEvent> DragSession::motion(double x, double y) {
  std::vector<PageEvent> out;
  // The first motion after a leave or drop sends an enter event and records the position.
  if (!inside_) {
    inside_ = true;
    x_ = x;
    y_ = y;
    out.push_back({kDragEnterEvent, drop_position_payload(x, y)});
    return out;
  }
  // Repeated motions at the same point send nothing, so the page sees an over event only when the
  // position changes.
  if (x == x_ && y == y_) return out;
  x_ = x;
  y_ = y;
  out.push_back({kDragOverEvent, drop_position_payload(x, y)});
  return out;
}

std::vector<DragSession::PageEvent> DragSession::leave() {
  std::vector<PageEvent> out;
  if (!inside_) return out;
  inside_ = false;
  out.push_back({kDragLeaveEvent, nullptr});
  return out;
}

std::vector<DragSession::PageEvent> DragSession::drop(const Result<DroppedItems>& items, double x,
                                                      double y) {
  std::vector<PageEvent> out;
  // A drop always ends the session. A failed read sends a leave only when an enter was sent, so
  // every enter the page saw is closed.
  const bool wasInside = inside_;
  inside_ = false;
  if (items) {
    out.push_back({kDragDropEvent, drop_event_payload(*items, x, y)});
  } else if (wasInside) {
    out.push_back({kDragLeaveEvent, nullptr});
  }
  return out;
}

}  // namespace deskshell
