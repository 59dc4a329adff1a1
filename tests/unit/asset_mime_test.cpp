/*
 * Checks the content-type and text helpers against tables of inputs and expected outputs.
 * sniff_content_type reads leading bytes, content_type_for_suffix reads a path's last extension,
 * and asset_content_type combines the two. The UTF-8 repair functions and percent_decode are
 * tested the same way. Each test walks its own array and streams the failing input with the
 * assertion, and no test shares state with another.
 */
#include <gtest/gtest.h>

#include <deskshell/asset_request.hpp>
#include <deskshell/asset_utf8.hpp>
#include <deskshell/mime_sniff.hpp>
#include <deskshell/mime_suffix.hpp>
#include <deskshell/percent_decode.hpp>
#include <optional>

namespace {

using namespace std::string_literals;

// Reinterprets the string's bytes as unsigned bytes without copying. The span borrows s, so it is
// valid only while that string lives; each loop passes its own case body, which outlives the call.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One sniffing case. An empty type means the sniffer must return std::nullopt and not guess.
struct Sniff {
  std::string body;
  std::optional<std::string_view> type;
};

// Tag names match in any case, and leading space, tab, CR, LF and FF are skipped, but a vertical
// tab, a byte-order mark or any other byte before the '<' stops the match. The two padded cases
// show where the scan stops: 1438 spaces before "<html>" still match, while 1445 do not. Script,
// JSON and an XML prolog get no type here.
TEST(MimeSniff, HtmlSignatures) {
  const Sniff cases[] = {
      {"<!DOCTYPE html>\n<html>", "text/html"},
      {"<!doctype HTML >", "text/html"},
      {" \t\r\n\f<html>", "text/html"},
      {"<HtMl lang=en>", "text/html"},
      {"<head>", "text/html"},
      {"<script>x()</script>", "text/html"},
      {"<iframe src=x>", "text/html"},
      {"<h1>T</h1>", "text/html"},
      {"<div>", "text/html"},
      {"<font>", "text/html"},
      {"<table>", "text/html"},
      {"<a href=x>", "text/html"},
      {"<style>", "text/html"},
      {"<title>", "text/html"},
      {"<b>", "text/html"},
      {"<body>", "text/html"},
      {"<br>", "text/html"},
      {"<p>", "text/html"},
      {"<!-- c -->", "text/html"},
      {"<!-->", "text/html"},
      // Needs the terminating byte, the exact tag name, and only these spaces.
      {"<html", std::nullopt},
      {"<htmlx>", std::nullopt},
      {"<html\t", std::nullopt},
      {"<span>", std::nullopt},
      {"\v<html>", std::nullopt},
      {"\xEF\xBB\xBF<html>", std::nullopt},
      {"<?xml version=\"1.0\"?><svg>", std::nullopt},
      {"x<html>", std::nullopt},
      {std::string(1445, ' ') + "<html>", std::nullopt},
      {std::string(1438, ' ') + "<html>", "text/html"},
      {"", std::nullopt},
      {"(() => { 'use strict'; })();", std::nullopt},
      {"{\"a\": 1}", std::nullopt},
  };
  // Only the first 40 bytes are streamed, so the padded cases keep failure output short.
  for (const Sniff& c : cases) {
    EXPECT_EQ(deskshell::sniff_content_type(bytes(c.body)), c.type) << c.body.substr(0, 40);
  }
}

// Each binary format is recognised from a fixed prefix. Several cases check what must follow that
// prefix: an Ogg or RIFF header with other following bytes, an ftyp header with other trailing
// bytes, and a cut-off PNG signature all return no type.
TEST(MimeSniff, BinaryMagicNumbers) {
  // The same header feeds two cases. As written it must sniff as video/webm, and the copy below,
  // with "webm" swapped for "mkv ", must get no type.
  const std::string webm =
      "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\xF7\x81\x01\x42\xF2\x81\x04"
      "\x42\xF3\x81\x08\x42\x82\x84webm\x42\x87\x81\x04"s;
  std::string matroska = webm;
  matroska.replace(matroska.find("webm"), 4, "mkv ");
  // The s suffix keeps embedded NUL bytes, which a plain string literal would end at. "LP" at
  // offset 34 on its own is not enough for the font type: the case without the leading 0x01 bytes
  // gets nothing.
  const Sniff cases[] = {
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
      {"GIF87a\x01\0"s, "image/gif"},
      {"GIF89a\x01\0"s, "image/gif"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
      {"BM\x3A\0\0\0"s, "image/bmp"},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"\0\0\1\0\1\0\x10\x10"s, "image/vnd.microsoft.icon"},
      {"ID3\x04\0\0"s, "audio/mpeg"},
      {"OggS\0\x02"s, "application/ogg"},
      {"OggS\x01"s, std::nullopt},
      {"MThd\0\0\0\x06\0\x01"s, "audio/midi"},
      {"FORM\0\0\0\0AIFFCOMM"s, "audio/aiff"},
      {"RIFF\0\0\0\0WAVEfmt "s, "audio/wav"},
      {"RIFF\0\0\0\0AVI LIST"s, "video/avi"},
      {"RIFF\0\0\0\0XXXXfmt "s, std::nullopt},
      {".snd\0\0\0\x18"s, "audio/basic"},
      {"\0\0\0\x18"
       "ftypisom\0\0\x02\0isommp41"s,
       "video/mp4"},
      {"\0\0\0\x0C"
       "ftypmp42"s,
       "video/mp4"},
      {"\0\0\0\x18"
       "ftypisom\0\0\x02\0isomavc1"s,
       std::nullopt},
      {"\0\0\0\x40"
       "ftypmp42"s,
       std::nullopt},  // box longer than the data
      {webm, "video/webm"},
      {matroska, std::nullopt},
      {"\0\1\0\0\0\x0E\0\x80"s, "font/ttf"},
      {"OTTO\0\x0C"s, "font/otf"},
      {"ttcf\0\1\0\0"s, "font/collection"},
      {"wOFF\0\1\0\0"s, "font/woff"},
      {"wOF2\0\1\0\0"s, "font/woff2"},
      {std::string(8, '\x01') + std::string(26, 'a') + "LP", "application/vnd.ms-fontobject"},
      {std::string(34, 'a') + "LP", std::nullopt},
      {"\x1F\x8B\x08\0"s, "application/gzip"},
      {"PK\x03\x04\x14\0"s, "application/zip"},
      {"Rar!\x1A\x07\x00"s, "application/vnd.rar"},
      {"Rar!\x1A\x07\x01\x00"s, "application/vnd.rar"},
      {"\x89PN"s, std::nullopt},
  };
  // Only 12 bytes are streamed because these bodies are binary.
  for (const Sniff& c : cases) {
    EXPECT_EQ(deskshell::sniff_content_type(bytes(c.body)), c.type) << c.body.substr(0, 12);
  }
}

// The lookup is case-sensitive and uses the text after the last '.' in the whole path.
// "dir/a.min.js" therefore reads "js", while "a.js/b" reads "js/b". Unknown, upper-case, empty and
// dot-only suffixes fall back to text/html.
TEST(MimeSuffix, Table) {
  const struct {
    std::string_view path;
    std::string_view type;
  } cases[] = {
      {"a.bin", "application/octet-stream"},
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"a.js", "text/javascript"},
      {"a.mjs", "text/javascript"},
      {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},
      {"a.rtf", "application/rtf"},
      {"a.svg", "image/svg+xml"},
      {"a.txt", "text/plain"},
      {"dir/a.min.js", "text/javascript"},
      {"js", "text/javascript"},  // no ".": the whole path is the suffix
      {"a.png", "text/html"},
      {"a.JS", "text/html"},
      {"a.", "text/html"},
      {"a.js/b", "text/html"},
      {"", "text/html"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(deskshell::content_type_for_suffix(c.path), c.type) << c.path;
}

// A sniffed type wins over the suffix, except for ".svg" paths, which always get image/svg+xml.
// PNG bytes at "logo.txt" give image/png, but the same bytes at "logo.svg" give image/svg+xml.
// Script text sniffs as nothing, so "styles.css" gets text/css and "unknown" falls to text/html.
TEST(AssetContentType, SniffingBeforeSuffixExceptForSvg) {
  const std::string html = "<!DOCTYPE html><p>x</p>";
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
  const std::string script = "export const x = 1;\n";
  // body is a const reference, valid only because html, png and script live for the whole test.
  const struct {
    const std::string& body;
    std::string_view path;
    std::string_view type;
  } cases[] = {
      {html, "missing.js", "text/html"},  {html, "missing.svg", "image/svg+xml"},
      {html, "INDEX.HTML", "text/html"},  {script, "voice-converse-bundled.js", "text/javascript"},
      {script, "styles.css", "text/css"}, {script, "notes.txt", "text/plain"},
      {script, "unknown", "text/html"},   {png, "logo.txt", "image/png"},
      {png, "logo.svg", "image/svg+xml"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deskshell::asset_content_type(bytes(c.body), c.path), c.type) << c.path;
  }
}

// Each maximal ill-formed part becomes one U+FFFD (EF BF BD). The truncated "\xE2\x82" is one part
// and gives one replacement. The overlong, surrogate and above-range lead bytes cannot start any
// valid sequence with the bytes after them, so every byte is replaced: 2, 3 and 4 times. A NUL
// byte is valid and stays.
TEST(AssetUtf8, RepairsEachMaximalIllFormedPart) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"gr\xC3\xBC\xC3\x9F"
       "e",
       "gr\xC3\xBC\xC3\x9F"
       "e"},
      {"\xF0\x9F\x8E\x99", "\xF0\x9F\x8E\x99"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xE2\x82", "\xEF\xBF\xBD"},              // truncated
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD"
       "A"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xF0\x9F\x8E", "\xEF\xBF\xBD"},
      {"12345678\x80"
       "12345678",
       "12345678\xEF\xBF\xBD"
       "12345678"},
      {"\0"s, "\0"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deskshell::repair_utf8(c.in), c.out) << c.in;
    // is_valid_utf8 must be true exactly when repair changes nothing.
    EXPECT_EQ(deskshell::is_valid_utf8(c.in), c.in == c.out) << c.in;
    // The in-place form works on a growable byte vector because replacements can be longer than
    // what they replace. For example, "a\xFF" "b" grows from 3 bytes to 5.
    std::vector<std::uint8_t> buffer(c.in.begin(), c.in.end());
    deskshell::repair_utf8_in_place(buffer);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.out);
  }
}

// Only '%' followed by two hex digits, in either case, is decoded; anything else stays literal,
// and '+' stays '+'. In "%%41" the first '%' has no hex pair and stays, then "%41" becomes "A".
// "%00" yields a real NUL byte, and "%C3%A9" passes through as two raw bytes.
TEST(PercentDecode, OnlyWellFormedEscapes) {
  const struct {
    std::string_view in;
    std::string out;
  } cases[] = {
      {"abc", "abc"},   {"%76oice", "voice"},   {"%2F%2f", "//"},     {"%00", "\0"s},
      {"%", "%"},       {"%4", "%4"},           {"%zz", "%zz"},       {"%%41", "%A"},
      {"%4%41", "%4A"}, {"%C3%A9", "\xC3\xA9"}, {"a%20b+c", "a b+c"},
  };
  for (const auto& c : cases) EXPECT_EQ(deskshell::percent_decode(c.in), c.out) << c.in;
}

}  // namespace
