/*
 * Implements the URL Standard's basic URL parser, host parser, percent-encoding and serializer
 * over a Url record. parse and parse_into turn the UTF-8 input into code points with preprocess
 * and run Parser, a state machine that moves pointer_ over them. Parser gathers text in buffer_
 * and writes scheme, credentials, host, port, path, query and fragment into the Url it was handed.
 * With a state override it starts in that state and returns early where the setter steps require.
 * Hosts pass through parse_host, which routes to the IPv6, opaque-host, IPv4 or domain paths, and
 * href() joins the parts back into a string.
 */
#include "deskshell/url.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "codepoints.hpp"
#include "url_idna.hpp"

namespace deskshell::url {
namespace {

using codepoints::ascii_lower;
using codepoints::is_ascii_alnum;
using codepoints::is_ascii_alpha;
using codepoints::is_ascii_digit;
using codepoints::is_ascii_hex;

// Returned by the lookup helpers for any index outside the input. It lies above every Unicode code
// point, so it cannot match real input.
constexpr char32_t kEof = 0xFFFFFFFF;

// URL Standard: the C0 control, fragment, query, special-query, path and
// userinfo percent-encode sets.
bool in_encode_set(char32_t c, EncodeSet set) {
  // Controls and every non-ASCII code point belong to every set, so each case lists only its
  // printable ASCII additions.
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case EncodeSet::Path:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '^' ||
             c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' ||
             c == '{' || c == '}' || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return false;
}

// URL Standard: forbidden host code point.
bool is_forbidden_host(char32_t c) {
  switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// URL Standard: forbidden domain code point.
bool is_forbidden_domain(char32_t c) {
  // A domain additionally forbids every C0 control, '%' and DEL.
  return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// URL Standard: Windows drive letter, normalized Windows drive letter, and
// "starts with a Windows drive letter".
bool is_windows_drive_letter(std::u32string_view s) {
  // Allows '|' as the second character. The normalized form below requires ':'.
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(char32_t(s[0])) && s[1] == ':';
}
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char32_t c = s[2];
  // "c:" and "c:/x" start with a drive letter, but "c:x" does not.
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool ieq(std::string_view s, std::string_view lowerAscii) {
  if (s.size() != lowerAscii.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (char(ascii_lower(char32_t(static_cast<unsigned char>(s[i])))) != lowerAscii[i])
      return false;
  return true;
}
// URL Standard: single-dot and double-dot URL path segments.
bool is_single_dot(std::string_view s) {
  return s == "." || ieq(s, "%2e");
}
bool is_double_dot(std::string_view s) {
  return s == ".." || ieq(s, ".%2e") || ieq(s, "%2e.") || ieq(s, "%2e%2e");
}

// URL Standard: shorten a URL's path.
void shorten_path(Url& url) {
  // A file URL whose only segment is a drive such as "C:" keeps it, so ".." cannot climb above the
  // drive.
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0]))
    return;
  if (!url.path.empty()) url.path.pop_back();
}

// URL Standard: percent-decode a string (bytes in, bytes out).
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Decodes only a '%' followed by two hex digits. "%4" at the end or "%zz" is copied unchanged.
    if (in[i] == '%' && i + 2 < in.size() + 0 && is_ascii_hex(char32_t(in[i + 1])) &&
        is_ascii_hex(char32_t(in[i + 2]))) {
      out.push_back(char(codepoints::hex_value(char32_t(in[i + 1])) * 16 +
                         codepoints::hex_value(char32_t(in[i + 2]))));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

// ---- IPv4 -------------------------------------------------------------------

// URL Standard: IPv4 number parser. nullopt: failure. Values above 2^32
// saturate; they fail the range checks.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  // A "0x" or "0X" prefix selects hex and a leading zero selects octal. "0x1A" gives 26 and "017"
  // gives 15.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  // Reached only for a bare "0x" prefix, which counts as 0.
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  for (char ch : s) {
    char32_t c = char32_t(static_cast<unsigned char>(ch));
    int d;
    if (radix == 16 && is_ascii_hex(c))
      d = codepoints::hex_value(c);
    else if (radix == 10 && is_ascii_digit(c))
      d = int(c - '0');
    else if (radix == 8 && c >= '0' && c <= '7')
      d = int(c - '0');
    else
      return std::nullopt;
    value = value * std::uint64_t(radix) + std::uint64_t(d);
    // Capping at 2^40 prevents overflow on long inputs while keeping the value above 2^32, the
    // largest limit parse_ipv4 allows.
    if (value > (std::uint64_t(1) << 40)) value = std::uint64_t(1) << 40;
  }
  return value;
}

// URL Standard: ends in a number checker.
bool ends_in_number(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // A trailing dot is ignored, so "1.2.3." tests "3". The inputs "" and "." both end up testing an
  // empty label and return false.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && c >= '0' && c <= '9';
    // An all-digit last label counts at once. Otherwise the label counts only if it parses as a
    // number, so "0x1f" counts and "com" does not.
    if (digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

// URL Standard: IPv4 parser, then the IPv4 serializer.
Result<std::string> parse_ipv4(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
    // Stops splitting once the count passes 5. Up to five parts are allowed here because a
    // trailing empty part is removed next.
    if (parts.size() > 5) return make_error("invalid IPv4 address");
  }
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return make_error("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return make_error("invalid IPv4 address");
    numbers.push_back(*n);
  }
  // Every number except the last must fit in one byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return make_error("invalid IPv4 address");
  // The last number fills the remaining bytes. With two numbers the limit is 2^24, so "1.65536"
  // becomes (1 << 24) + 65536, printed as 1.1.0.0.
  std::uint64_t limit = std::uint64_t(1) << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return make_error("invalid IPv4 address");
  std::uint64_t ipv4 = numbers.back();
  // Number i goes into byte 3 - i, counting from the least significant byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int i = 3; i >= 0; --i) {
    // Prints the most significant byte first.
    out += std::to_string((ipv4 >> (8 * i)) & 0xFF);
    if (i) out.push_back('.');
  }
  return out;
}

// ---- IPv6 -------------------------------------------------------------------

// URL Standard: IPv6 parser, then the IPv6 serializer (with its
// find-the-IPv6-address-compressed-piece-index step).
Result<std::string> parse_ipv6(std::u32string_view in) {
  std::array<std::uint16_t, 8> address{};
  int pieceIndex = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> char32_t { return i < in.size() ? in[i] : kEof; };
  auto fail = [] { return make_error("invalid IPv6 address"); };
  // A leading "::" is consumed as the compressed run starting at piece 1; a single leading ':'
  // fails.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail();
    p += 2;
    compress = ++pieceIndex;
  }
  while (at(p) != kEof) {
    if (pieceIndex == 8) return fail();
    if (at(p) == ':') {
      // A second "::" fails.
      if (compress != -1) return fail();
      ++p;
      compress = ++pieceIndex;
      continue;
    }
    std::uint32_t value = 0;
    int length = 0;
    // Reads at most four hex digits per piece. A fifth digit is then caught as an unexpected
    // character below.
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + std::uint32_t(codepoints::hex_value(at(p)));
      ++p;
      ++length;
    }
    // An embedded IPv4 address: rewinds over the digits read as hex and parses them as dotted
    // decimal. It needs two free pieces, so pieceIndex must be at most 6.
    if (at(p) == '.') {
      if (length == 0) return fail();
      p -= std::size_t(length);
      if (pieceIndex > 6) return fail();
      int numbersSeen = 0;
      while (at(p) != kEof) {
        int ipv4Piece = -1;
        if (numbersSeen > 0) {
          if (at(p) == '.' && numbersSeen < 4)
            ++p;
          else
            return fail();
        }
        if (!is_ascii_digit(at(p))) return fail();
        while (is_ascii_digit(at(p))) {
          int number = int(at(p) - '0');
          // A decimal number with a leading zero, such as "01", fails.
          if (ipv4Piece == -1)
            ipv4Piece = number;
          else if (ipv4Piece == 0)
            return fail();
          else
            ipv4Piece = ipv4Piece * 10 + number;
          if (ipv4Piece > 255) return fail();
          ++p;
        }
        address[std::size_t(pieceIndex)] =
            std::uint16_t(address[std::size_t(pieceIndex)] * 0x100 + ipv4Piece);
        ++numbersSeen;
        if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
      }
      if (numbersSeen != 4) return fail();
      break;
    } else if (at(p) == ':') {
      ++p;
      // A trailing single ':' fails.
      if (at(p) == kEof) return fail();
    } else if (at(p) != kEof) {
      return fail();
    }
    address[std::size_t(pieceIndex)] = std::uint16_t(value);
    ++pieceIndex;
  }
  if (compress != -1) {
    // Moves the pieces after the compressed run to the end. "1::2" parses to pieces [1, 2] with
    // compress 1 and pieceIndex 2. One swap puts 2 at index 7 and leaves zeros at indexes 1 to 6.
    int swaps = pieceIndex - compress;
    pieceIndex = 7;
    while (pieceIndex != 0 && swaps > 0) {
      std::swap(address[std::size_t(pieceIndex)], address[std::size_t(compress + swaps - 1)]);
      --pieceIndex;
      --swaps;
    }
  } else if (pieceIndex != 8) {
    return fail();
  }
  // Serialize, compressing the first longest run of two or more zero pieces.
  int bestStart = -1, bestLen = 1;
  for (int i = 0; i < 8;) {
    if (address[std::size_t(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[std::size_t(j)] == 0) ++j;
    if (j - i > bestLen) bestStart = i, bestLen = j - i;
    i = j;
  }
  static const char* hex = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    // Skips the rest of the compressed run.
    if (ignore0 && address[std::size_t(i)] == 0) continue;
    ignore0 = false;
    if (i == bestStart) {
      // Uses "::" at the start of the address and ":" elsewhere, because the previous piece
      // already wrote its trailing ':'. "1::" serializes as "[1::]" and "1::2" as "[1::2]".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::uint16_t v = address[std::size_t(i)];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int d = (v >> shift) & 0xF;
      // Drops leading zero digits of each piece but always writes the last digit, so 0 prints as
      // "0".
      if (d || started || shift == 0) {
        out.push_back(hex[d]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// ---- the state machine --------------------------------------------------------

class Parser {
 public:
  // Writes directly into url, which must outlive the parser. base may be null.
  Parser(std::u32string input, Url& url, const Url* base, std::optional<ParseState> override)
      : in_(std::move(input)), url_(url), base_(base), override_(override) {}

  Result<void> run();

 private:
  // Any index outside the input, including -1 after a state rewinds to before the first code
  // point, reads as kEof.
  char32_t at(std::int64_t i) const {
    return i >= 0 && std::size_t(i) < in_.size() ? in_[std::size_t(i)] : kEof;
  }
  // Looks one code point past pointer_ without moving it.
  bool remaining_starts_with(char32_t c) const { return at(pointer_ + 1) == c; }
  std::u32string_view from_pointer() const {
    // Clamps pointer_ at 0 when a state has set it to -1.
    return std::u32string_view(in_).substr(std::size_t(std::max<std::int64_t>(pointer_, 0)));
  }
  void append_buffer_utf8(char32_t c) { codepoints::append_utf8(buffer_, c); }

  std::u32string in_;
  Url& url_;
  const Url* base_;
  std::optional<ParseState> override_;
  ParseState state_ = ParseState::SchemeStart;
  std::string buffer_;  // UTF-8
  // These flags carry across loop iterations while the authority and host are read. Each Parser
  // object is used for one run.
  bool atSignSeen_ = false, insideBrackets_ = false, passwordTokenSeen_ = false;
  bool portDigits_ = false;
  std::uint32_t portValue_ = 0;
  // Signed, so a state can step back to -1 and the loop's increment lands on 0.
  std::int64_t pointer_ = 0;
};

Error failure(const char* what) {
  return make_error(std::string("invalid URL: ") + what);
}

// URL Standard: basic URL parser, step 1 onwards (the state machine; the
// input has been through preprocess() already).
Result<void> Parser::run() {
  // With an override, the machine starts in that state, and several states then return instead of
  // moving on.
  if (override_) state_ = *override_;
  const std::int64_t n = std::int64_t(in_.size());
  // The loop makes one extra pass with c == kEof when pointer_ equals n, so states see end of
  // input. A state that decrements pointer_ makes the next state re-read the same code point.
  for (pointer_ = 0;; ++pointer_) {
    const char32_t c = at(pointer_);
    const bool special = url_.is_special();
    switch (state_) {
      // URL Standard: scheme start state.
      case ParseState::SchemeStart:
        // Scheme letters are lowercased, so "HTTP:" yields "http".
        if (is_ascii_alpha(c)) {
          buffer_.push_back(char(ascii_lower(c)));
          state_ = ParseState::Scheme;
        } else if (!override_) {
          state_ = ParseState::NoScheme;
          --pointer_;
        } else {
          return failure("scheme");
        }
        break;

      // URL Standard: scheme state.
      case ParseState::Scheme:
        if (is_ascii_alnum(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(char(ascii_lower(c)));
        } else if (c == ':') {
          if (override_) {
            // A scheme override cannot switch between special and non-special schemes, cannot
            // change to file when credentials or a port are present, and cannot leave file while
            // the host is empty. These cases return success with the URL unchanged.
            if (url_.is_special() != is_special_scheme(buffer_)) return {};
            if ((url_.includes_credentials() || url_.port) && buffer_ == "file") return {};
            if (url_.scheme == "file" && url_.host && url_.host->empty()) return {};
          }
          url_.scheme = buffer_;
          if (override_) {
            // If the new scheme's default port equals the stored port, the stored port is dropped.
            if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
            return {};
          }
          buffer_.clear();
          if (url_.scheme == "file") {
            state_ = ParseState::File;
          } else if (url_.is_special() && base_ && base_->scheme == url_.scheme) {
            state_ = ParseState::SpecialRelativeOrAuthority;
          } else if (url_.is_special()) {
            state_ = ParseState::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state_ = ParseState::PathOrAuthority;
            ++pointer_;
          } else {
            url_.hasOpaquePath = true;
            url_.path.assign(1, std::string());
            state_ = ParseState::OpaquePath;
          }
        } else if (!override_) {
          buffer_.clear();
          state_ = ParseState::NoScheme;
          // Restarts from the first code point: input such as "a b" that is not a scheme is then
          // read relative to base.
          pointer_ = -1;
        } else {
          return failure("scheme");
        }
        break;

      // URL Standard: no scheme state.
      case ParseState::NoScheme:
        // Fails without a base. A base with an opaque path accepts only a fragment, which keeps
        // the base's path and query.
        if (!base_ || (base_->hasOpaquePath && c != '#')) return failure("missing scheme");
        if (base_->hasOpaquePath && c == '#') {
          url_.scheme = base_->scheme;
          url_.path = base_->path;
          url_.hasOpaquePath = true;
          url_.query = base_->query;
          url_.fragment = std::string();
          state_ = ParseState::Fragment;
        } else if (base_->scheme != "file") {
          state_ = ParseState::Relative;
          --pointer_;
        } else {
          state_ = ParseState::File;
          --pointer_;
        }
        break;

      // URL Standard: special relative or authority state.
      case ParseState::SpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state_ = ParseState::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = ParseState::Relative;
          --pointer_;
        }
        break;

      // URL Standard: path or authority state.
      case ParseState::PathOrAuthority:
        if (c == '/') {
          state_ = ParseState::Authority;
        } else {
          state_ = ParseState::Path;
          --pointer_;
        }
        break;

      // URL Standard: relative state.
      case ParseState::Relative:
        url_.scheme = base_->scheme;
        if (c == '/') {
          state_ = ParseState::RelativeSlash;
        } else if (url_.is_special() && c == '\\') {
          state_ = ParseState::RelativeSlash;
        } else {
          // Any other input inherits the base's authority, path and query, then continues with
          // '?', '#', end of input, or a path relative to the base's directory.
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          url_.path = base_->path;
          url_.hasOpaquePath = base_->hasOpaquePath;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = std::string();
            state_ = ParseState::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state_ = ParseState::Fragment;
          } else if (c != kEof) {
            url_.query.reset();
            shorten_path(url_);
            state_ = ParseState::Path;
            --pointer_;
          }
        }
        break;

      // URL Standard: relative slash state.
      case ParseState::RelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state_ = ParseState::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state_ = ParseState::Authority;
        } else {
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          state_ = ParseState::Path;
          --pointer_;
        }
        break;

      // URL Standard: special authority slashes state.
      case ParseState::SpecialAuthoritySlashes:
        if (c == '/' && remaining_starts_with('/')) {
          state_ = ParseState::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = ParseState::SpecialAuthorityIgnoreSlashes;
          --pointer_;
        }
        break;

      // URL Standard: special authority ignore slashes state.
      case ParseState::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = ParseState::Authority;
          --pointer_;
        }
        break;

      // URL Standard: authority state.
      case ParseState::Authority:
        if (c == '@') {
          // A later '@' shows the earlier one belonged to the credentials. For "a@b@host" the
          // username becomes "a%40b".
          if (atSignSeen_) buffer_.insert(0, "%40");
          atSignSeen_ = true;
          for (char32_t cp : codepoints::decode_utf8(buffer_)) {
            // The first ':' separates username from password. Any later colons are encoded into
            // the password.
            if (cp == ':' && !passwordTokenSeen_) {
              passwordTokenSeen_ = true;
              continue;
            }
            percent_encode_append(passwordTokenSeen_ ? url_.password : url_.username, cp,
                                  EncodeSet::Userinfo);
          }
          buffer_.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (atSignSeen_ && buffer_.empty()) return failure("missing host");
          // Rewinds by the buffered code point count plus one so the host state re-reads the text.
          // A buffer "h" ended by '/' steps back two, and the loop's increment lands on 'h'.
          pointer_ -= std::int64_t(codepoints::decode_utf8(buffer_).size()) + 1;
          buffer_.clear();
          state_ = ParseState::Host;
        } else {
          append_buffer_utf8(c);
        }
        break;

      // URL Standard: host state and hostname state (one set of steps).
      case ParseState::Host:
      case ParseState::Hostname:
        // With an override on a file URL, the file host state handles the host.
        if (override_ && url_.scheme == "file") {
          --pointer_;
          state_ = ParseState::FileHost;
        } else if (c == ':' && !insideBrackets_) {
          if (buffer_.empty()) return failure("missing host");
          if (override_ == ParseState::Hostname) return failure("port in host name");
          auto host = parse_host(buffer_, !special);
          if (!host) return host.error();
          url_.host = std::move(host.value());
          buffer_.clear();
          state_ = ParseState::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --pointer_;
          if (special && buffer_.empty()) return failure("missing host");
          // An override cannot empty the host of a URL that has credentials or a port. It returns
          // with the URL unchanged.
          if (override_ && buffer_.empty() && (url_.includes_credentials() || url_.port)) return {};
          auto host = parse_host(buffer_, !special);
          if (!host) return host.error();
          url_.host = std::move(host.value());
          buffer_.clear();
          state_ = ParseState::PathStart;
          if (override_) return {};
        } else {
          if (c == '[') insideBrackets_ = true;
          if (c == ']') insideBrackets_ = false;
          append_buffer_utf8(c);
        }
        break;

      // URL Standard: port state.
      case ParseState::Port:
        if (is_ascii_digit(c)) {
          // Only whether the value exceeds 65535 matters past that point, so
          // a saturating counter replaces the digit buffer.
          portValue_ = std::min<std::uint32_t>(portValue_ * 10 + std::uint32_t(c - '0'), 70000);
          portDigits_ = true;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\') ||
                   override_) {
          if (portDigits_) {
            if (portValue_ > 65535) return failure("port out of range");
            if (default_port(url_.scheme) == portValue_)
              url_.port.reset();
            else
              url_.port = std::uint16_t(portValue_);
            portDigits_ = false;
            portValue_ = 0;
          } else if (override_) {
            return failure("port");
          }
          if (override_) return {};
          state_ = ParseState::PathStart;
          --pointer_;
        } else {
          return failure("port");
        }
        break;

      // URL Standard: file state.
      case ParseState::File:
        url_.scheme = "file";
        // The host starts empty. It is replaced by the base's host when a file base is present.
        url_.host = std::string();
        if (c == '/' || c == '\\') {
          state_ = ParseState::FileSlash;
        } else if (base_ && base_->scheme == "file") {
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = std::string();
            state_ = ParseState::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state_ = ParseState::Fragment;
          } else if (c != kEof) {
            url_.query.reset();
            // A drive-letter path such as "C:/x" replaces the base path. Otherwise the base's last
            // segment is dropped.
            if (!starts_with_windows_drive_letter(from_pointer()))
              shorten_path(url_);
            else
              url_.path.clear();
            state_ = ParseState::Path;
            --pointer_;
          }
        } else {
          state_ = ParseState::Path;
          --pointer_;
        }
        break;

      // URL Standard: file slash state.
      case ParseState::FileSlash:
        if (c == '/' || c == '\\') {
          state_ = ParseState::FileHost;
        } else {
          if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            // "/x" against a file base whose first segment is a drive keeps that drive, unless the
            // input starts with a drive of its own.
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
                is_normalized_windows_drive_letter(base_->path[0]))
              url_.path.push_back(base_->path[0]);
          }
          state_ = ParseState::Path;
          --pointer_;
        }
        break;

      // URL Standard: file host state.
      case ParseState::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (!override_ && is_windows_drive_letter(codepoints::decode_utf8(buffer_))) {
            state_ = ParseState::Path;
          } else if (buffer_.empty()) {
            url_.host = std::string();
            if (override_) return {};
            state_ = ParseState::PathStart;
          } else {
            auto host = parse_host(buffer_, !special);
            if (!host) return host.error();
            // The host "localhost" becomes the empty host for file URLs.
            if (host.value() == "localhost") host.value().clear();
            url_.host = std::move(host.value());
            if (override_) return {};
            buffer_.clear();
            state_ = ParseState::PathStart;
          }
        } else {
          append_buffer_utf8(c);
        }
        break;

      // URL Standard: path start state.
      case ParseState::PathStart:
        if (special) {
          state_ = ParseState::Path;
          // A special path always begins a segment here. A leading '/' or '\\' is consumed; any
          // other code point is re-read by the path state.
          if (c != '/' && c != '\\') --pointer_;
        } else if (!override_ && c == '?') {
          url_.query = std::string();
          state_ = ParseState::Query;
        } else if (!override_ && c == '#') {
          url_.fragment = std::string();
          state_ = ParseState::Fragment;
        } else if (c != kEof) {
          state_ = ParseState::Path;
          if (c != '/') --pointer_;
        } else if (override_ && !url_.host) {
          // An override at end of input on a URL with no host leaves a single empty segment.
          url_.path.emplace_back();
        }
        break;

      // URL Standard: path state.
      case ParseState::Path: {
        const bool slash = c == '/' || (special && c == '\\');
        if (c == kEof || slash || (!override_ && (c == '?' || c == '#'))) {
          // ".." removes the last segment and, at end of input or before '?' or '#', adds an empty
          // one, so "/a/b/.." serializes as "/a/".
          if (is_double_dot(buffer_)) {
            shorten_path(url_);
            if (!slash) url_.path.emplace_back();
          } else if (is_single_dot(buffer_) && !slash) {
            url_.path.emplace_back();
          } else if (!is_single_dot(buffer_)) {
            // A first file segment such as "C|" is normalized to "C:".
            if (url_.scheme == "file" && url_.path.empty() &&
                is_windows_drive_letter(codepoints::decode_utf8(buffer_)))
              buffer_[1] = ':';
            url_.path.push_back(std::move(buffer_));
          }
          buffer_.clear();
          if (c == '?') {
            url_.query = std::string();
            state_ = ParseState::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state_ = ParseState::Fragment;
          }
        } else {
          percent_encode_append(buffer_, c, EncodeSet::Path);
        }
        break;
      }

      // URL Standard: opaque path state.
      case ParseState::OpaquePath:
        // Makes sure path[0] exists before text is appended to it.
        if (url_.path.empty()) url_.path.emplace_back();
        if (c == '?') {
          url_.query = std::string();
          state_ = ParseState::Query;
        } else if (c == '#') {
          url_.fragment = std::string();
          state_ = ParseState::Fragment;
        } else if (c == ' ' && (remaining_starts_with('?') || remaining_starts_with('#'))) {
          // A space before the query or fragment would otherwise end the
          // serialized path, where it cannot be told from trailing space.
          url_.path[0] += "%20";
        } else if (c != kEof) {
          // Opaque paths encode only controls and non-ASCII code points.
          percent_encode_append(url_.path[0], c, EncodeSet::C0Control);
        }
        break;

      // URL Standard: query state.
      case ParseState::Query:
        // Query text gathers raw in buffer_ and is encoded when '#' or end of input arrives.
        // Special schemes also encode '\''.
        if ((!override_ && c == '#') || c == kEof) {
          if (!url_.query) url_.query = std::string();
          for (char32_t cp : codepoints::decode_utf8(buffer_))
            percent_encode_append(*url_.query, cp,
                                  special ? EncodeSet::SpecialQuery : EncodeSet::Query);
          buffer_.clear();
          if (c == '#') {
            url_.fragment = std::string();
            state_ = ParseState::Fragment;
          }
        } else {
          append_buffer_utf8(c);
        }
        break;

      // URL Standard: fragment state.
      case ParseState::Fragment:
        if (c != kEof) {
          if (!url_.fragment) url_.fragment = std::string();
          percent_encode_append(*url_.fragment, c, EncodeSet::Fragment);
        }
        break;
    }
    // Checked after the switch, so the pass with pointer_ == n runs exactly once.
    if (pointer_ >= n) break;
  }
  return {};
}

// URL Standard: basic URL parser, the steps before the state machine:
// strip leading and trailing C0 control or space (without a given url) and
// remove all ASCII tab or newline.
std::u32string preprocess(std::string_view input, bool trim) {
  std::u32string cps = codepoints::decode_utf8(input);
  std::size_t begin = 0, end = cps.size();
  // Only parse() trims, and it removes code points up to 0x20 (C0 controls and space). parse_into
  // passes trim as false.
  if (trim) {
    while (begin < end && cps[begin] <= 0x20) ++begin;
    while (end > begin && cps[end - 1] <= 0x20) --end;
  }
  std::u32string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i)
    if (cps[i] != '\t' && cps[i] != '\n' && cps[i] != '\r') out.push_back(cps[i]);
  return out;
}

}  // namespace

// URL Standard: special scheme and default port.
bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

std::optional<std::uint16_t> default_port(std::string_view s) {
  if (s == "http" || s == "ws") return 80;
  if (s == "https" || s == "wss") return 443;
  if (s == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const {
  return is_special_scheme(scheme);
}

// URL Standard: URL path serializer.
std::string Url::serialize_path() const {
  // An opaque path is stored whole in path[0].
  if (hasOpaquePath) return path.empty() ? std::string() : path[0];
  std::string out;
  for (const std::string& segment : path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

// URL Standard: URL serializer (without exclude fragment).
std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (includes_credentials()) {
      out += username;
      // The ':' and password appear only when the password is non-empty.
      if (!password.empty()) out += ":" + password;
      out.push_back('@');
    }
    out += *host;
    if (port) {
      out.push_back(':');
      out += std::to_string(*port);
    }
  } else if (!hasOpaquePath && path.size() > 1 && path[0].empty()) {
    out += "/.";
  }
  out += serialize_path();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<Url> parse(std::string_view input, const Url* base) {
  Url url;
  // parse trims the input, runs without an override and returns a new Url.
  Parser parser(preprocess(input, true), url, base, std::nullopt);
  if (auto r = parser.run(); !r) return r.error();
  return url;
}

Result<void> parse_into(std::string_view input, Url& url, ParseState stateOverride) {
  // parse_into skips trimming and has no base. It runs the given state override on the caller's
  // url.
  Parser parser(preprocess(input, false), url, nullptr, stateOverride);
  return parser.run();
}

// URL Standard: host parser (with the opaque-host parser for non-special
// URLs and domain to ASCII through url_idna).
Result<std::string> parse_host(std::string_view input, bool isOpaque) {
  if (!input.empty() && input.front() == '[') {
    // A '[' without a closing ']' fails. The brackets are stripped before the IPv6 parser runs.
    if (input.back() != ']' || input.size() < 2) return failure("unclosed IPv6 address");
    return parse_ipv6(codepoints::decode_utf8(input.substr(1, input.size() - 2)));
  }
  if (isOpaque) {
    std::u32string cps = codepoints::decode_utf8(input);
    std::string out;
    for (char32_t c : cps) {
      // Opaque hosts, used for non-special schemes, reject forbidden host code points and
      // percent-encode controls and non-ASCII.
      if (is_forbidden_host(c)) return failure("forbidden host code point");
      percent_encode_append(out, c, EncodeSet::C0Control);
    }
    return out;
  }
  // Common case: an ASCII name without percent-escapes, which domain to
  // ASCII only lower-cases.
  bool plain = input.find('%') == std::string_view::npos;
  for (std::size_t i = 0; plain && i < input.size(); ++i)
    plain = static_cast<unsigned char>(input[i]) < 0x80;
  // An ASCII name with no '%' only needs lowercasing, so it skips percent-decoding and domain to
  // ASCII.
  if (plain) {
    std::string ascii(input);
    for (char& ch : ascii) {
      ch = char(ascii_lower(char32_t(static_cast<unsigned char>(ch))));
      // Checked after lowercasing, so an uppercase letter is never mistaken for a forbidden code
      // point.
      if (is_forbidden_domain(char32_t(static_cast<unsigned char>(ch))))
        return failure("forbidden domain code point");
    }
    if (ascii.empty()) return failure("invalid domain");
    // A name ending in a numeric label is parsed as IPv4: "0x7f.1" becomes 127.0.0.1.
    if (ends_in_number(ascii)) return parse_ipv4(ascii);
    return ascii;
  }
  // Percent-escapes are decoded before domain to ASCII runs.
  std::u32string domain = codepoints::decode_utf8(percent_decode(input));
  auto ascii = url_idna::domain_to_ascii(domain);
  if (!ascii) return failure("invalid domain");
  for (char c : *ascii)
    if (is_forbidden_domain(char32_t(static_cast<unsigned char>(c))))
      return failure("forbidden domain code point");
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return std::move(*ascii);
}

// URL Standard: UTF-8 percent-encode a code point using a percent-encode set.
void percent_encode_append(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    // Outside every set only printable ASCII remains, so char(c) is a single byte.
    out.push_back(char(c));
    return;
  }
  std::string bytes;
  codepoints::append_utf8(bytes, c);
  static const char* hex = "0123456789ABCDEF";
  // Each UTF-8 byte becomes %XX with uppercase hex, so U+00E9 becomes "%C3%A9".
  for (unsigned char b : bytes) {
    out.push_back('%');
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 0xF]);
  }
}

// URL Standard: UTF-8 percent-encode a string using a percent-encode set.
std::string percent_encode(std::string_view utf8, EncodeSet set) {
  std::string out;
  for (char32_t c : codepoints::decode_utf8(utf8)) percent_encode_append(out, c, set);
  return out;
}

}  // namespace deskshell::url
