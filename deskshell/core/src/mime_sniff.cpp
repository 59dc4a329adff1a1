#include "deskshell/mime_sniff.hpp"

#include <algorithm>
#include <array>

namespace deskshell {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The sniffer looks at no more than the resource header the MIME Sniffing
// standard defines, so a huge body costs the same as a small one.
constexpr std::size_t kResourceHeaderBytes = 1445;

// A pattern with wildcards: '?' in `mask` means any byte at that position.
struct Signature {
  std::string_view pattern;
  std::string_view mask;  // empty: every byte must match
  std::string_view type;
};

bool matches(Bytes header, const Signature& signature) noexcept {
  if (header.size() < signature.pattern.size()) return false;
  for (std::size_t i = 0; i < signature.pattern.size(); ++i) {
    if (!signature.mask.empty() && signature.mask[i] == '?') continue;
    if (header[i] != static_cast<std::uint8_t>(signature.pattern[i])) return false;
  }
  return true;
}

bool is_whitespace(std::uint8_t b) noexcept {
  return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
}

std::uint8_t ascii_upper(std::uint8_t b) noexcept {
  return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 'a' + 'A') : b;
}

bool is_binary_data_byte(std::uint8_t b) noexcept {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

// HTML signatures for unknown types: after leading white space, compared
// without regard to ASCII case, and followed by a tag-terminating byte.
constexpr std::array<std::string_view, 17> kHtmlSignatures = {"<!DOCTYPE HTML",
                                                              "<HTML",
                                                              "<HEAD",
                                                              "<SCRIPT",
                                                              "<IFRAME",
                                                              "<H1",
                                                              "<DIV",
                                                              "<FONT",
                                                              "<TABLE",
                                                              "<A",
                                                              "<STYLE",
                                                              "<TITLE",
                                                              "<B",
                                                              "<BODY",
                                                              "<BR",
                                                              "<P",
                                                              "<!--"};

bool is_html(Bytes header) noexcept {
  std::size_t start = 0;
  while (start < header.size() && is_whitespace(header[start])) ++start;
  const Bytes rest = header.subspan(start);
  for (std::string_view signature : kHtmlSignatures) {
    if (rest.size() <= signature.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < signature.size() && same; ++i) {
      same = ascii_upper(rest[i]) == static_cast<std::uint8_t>(signature[i]);
    }
    const std::uint8_t terminator = rest[signature.size()];
    if (same && (terminator == ' ' || terminator == '>')) return true;
  }
  return false;
}

// Binary formats, in the order images, audio and video, fonts, archives.
// Types are the IANA-registered ones where a format has one.
constexpr Signature kBinarySignatures[] = {
    {std::string_view("\x00\x00\x01\x00", 4), {}, "image/vnd.microsoft.icon"},
    {"BM", {}, "image/bmp"},
    {"GIF87a", {}, "image/gif"},
    {"GIF89a", {}, "image/gif"},
    {"RIFF....WEBPVP", "xxxx????xxxxxx", "image/webp"},
    {"\x89PNG\r\n\x1A\n", {}, "image/png"},
    {"\xFF\xD8\xFF", {}, "image/jpeg"},
    {"FORM....AIFF", "xxxx????xxxx", "audio/aiff"},
    {"ID3", {}, "audio/mpeg"},
    {std::string_view("OggS\x00", 5), {}, "application/ogg"},
    {std::string_view("MThd\x00\x00\x00\x06", 8), {}, "audio/midi"},
    {"RIFF....AVI ", "xxxx????xxxx", "video/avi"},
    {"RIFF....WAVE", "xxxx????xxxx", "audio/wav"},
    {".snd", {}, "audio/basic"},
    {std::string_view("\x00\x01\x00\x00", 4), {}, "font/ttf"},
    {"OTTO", {}, "font/otf"},
    {"ttcf", {}, "font/collection"},
    {"wOFF", {}, "font/woff"},
    {"wOF2", {}, "font/woff2"},
    {"\x1F\x8B\x08", {}, "application/gzip"},
    {"PK\x03\x04", {}, "application/zip"},
    {"Rar!\x1A\x07", {}, "application/vnd.rar"},
};

std::uint32_t read_be32(Bytes bytes, std::size_t at) noexcept {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

bool has_mp4_brand(Bytes bytes, std::size_t at) noexcept {
  return bytes[at] == 'm' && bytes[at + 1] == 'p' && bytes[at + 2] == '4';
}

// An ISO base media file whose "ftyp" box names an mp4 brand.
bool is_mp4(Bytes bytes) noexcept {
  if (bytes.size() < 12) return false;
  const std::uint32_t boxSize = read_be32(bytes, 0);
  if (bytes.size() < boxSize || boxSize % 4 != 0) return false;
  if (bytes[4] != 'f' || bytes[5] != 't' || bytes[6] != 'y' || bytes[7] != 'p') return false;
  if (has_mp4_brand(bytes, 8)) return true;
  for (std::size_t at = 16; at < boxSize; at += 4) {
    if (has_mp4_brand(bytes, at)) return true;
  }
  return false;
}

// Length in bytes of the EBML variable-length integer at `at`.
std::size_t vint_length(Bytes bytes, std::size_t at) noexcept {
  std::uint8_t mask = 0x80;
  std::size_t length = 1;
  while (length < 8 && at < bytes.size() && (bytes[at] & mask) == 0) {
    mask >>= 1;
    ++length;
  }
  return length;
}

// An EBML document whose DocType element says "webm".
bool is_webm(Bytes bytes) noexcept {
  if (bytes.size() < 4 || read_be32(bytes, 0) != 0x1A45DFA3u) return false;
  for (std::size_t at = 4; at < bytes.size() && at < 38; ++at) {
    if (at + 1 < bytes.size() && bytes[at] == 0x42 && bytes[at + 1] == 0x82) {
      std::size_t next = at + 2;
      if (next >= bytes.size()) break;
      next += vint_length(bytes, next);
      if (next + 4 > bytes.size()) break;
      if (bytes[next] == 'w' && bytes[next + 1] == 'e' && bytes[next + 2] == 'b' &&
          bytes[next + 3] == 'm') {
        return true;
      }
    }
  }
  return false;
}

// Embedded OpenType: its magic sits at offset 34, behind binary header
// fields. Requiring those binary bytes keeps text that happens to carry
// "LP" there from passing for a font.
bool is_embedded_open_type(Bytes bytes) noexcept {
  if (bytes.size() < 36 || bytes[34] != 'L' || bytes[35] != 'P') return false;
  for (std::size_t i = 0; i < 34; ++i) {
    if (is_binary_data_byte(bytes[i])) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> body) noexcept {
  const Bytes header = body.first(std::min(body.size(), kResourceHeaderBytes));
  if (header.empty()) return std::nullopt;
  if (is_html(header)) return "text/html";
  for (const Signature& signature : kBinarySignatures) {
    if (matches(header, signature)) return signature.type;
  }
  if (is_mp4(header)) return "video/mp4";
  if (is_webm(header)) return "video/webm";
  if (is_embedded_open_type(header)) return "application/vnd.ms-fontobject";
  return std::nullopt;
}

}  // namespace deskshell
