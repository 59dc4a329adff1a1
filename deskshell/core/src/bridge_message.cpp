/*
 * Parses and authenticates bridge messages from pages. parse_bridge_message checks the size, then
 * nesting depth with a cheap scan before the full JSON parse, then compares the "key" member with
 * constant_time_equals and requires a non-empty string "cmd"; arguments come from base64 "bytes",
 * else from "args", else an empty object. Every failure, parse errors included, comes back as an
 * error result.
 */
#include "deskshell/bridge_message.hpp"

namespace deskshell {

bool constant_time_equals(std::string_view a, std::string_view b) noexcept {
  // Walk the expected length whatever the input, so timing reveals neither
  // the position of the first difference nor much about the input.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  // The loop runs over b, the expected key; a shorter input is read as zeros and a length
  // difference has already set diff.
  for (std::size_t i = 0; i < b.size(); ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ static_cast<unsigned char>(b[i]));
  }
  return diff == 0;
}

Result<void> check_json_depth(std::string_view text, int maxDepth) {
  // Brackets count only outside strings, and a backslash in a string skips the next character so
  // \" does not end it: {"a":[[1]]} reaches depth 3.
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"')
      inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > maxDepth)
        return make_error("bridge message nests deeper than " + std::to_string(maxDepth) +
                          " levels");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return {};
}

Result<Bytes> decode_base64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Only padded base64 is accepted, so the length must be a multiple of 4.
  if (text.size() % 4 != 0) return make_error("invalid base64: length is not a multiple of 4");
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      // "=" is allowed only in the third or fourth place of the last group, and nothing else may
      // follow it: "QQ==" gives n = 0x410000 with pad 2, so one byte 0x41.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad) return make_error("invalid base64: data after padding");
      v[k] = value(c);
      if (v[k] < 0) return make_error("invalid base64: unexpected character");
    }
    std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                      (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
    out.push_back(std::uint8_t(n >> 16));
    if (pad < 2) out.push_back(std::uint8_t(n >> 8));
    if (pad < 1) out.push_back(std::uint8_t(n));
  }
  return out;
}

Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view expectedKey) {
  if (text.size() > kMaxBridgeMessageBytes)
    return make_error("bridge message too large: " + std::to_string(text.size()) +
                      " bytes, limit " + std::to_string(kMaxBridgeMessageBytes));
  // Depth is checked before the full parse, so a deeply nested message is refused without being
  // built into a document.
  if (auto depth = check_json_depth(text, kMaxBridgeJsonDepth); !depth) return depth.error();

  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return make_error(std::string("bridge message is not valid JSON: ") + e.what());
  }
  if (!doc.is_object()) return make_error("bridge message must be a JSON object");

  auto key = doc.find("key");
  // A missing key, a non-string key and a wrong key all give the same refusal.
  if (key == doc.end() || !key->is_string() ||
      !constant_time_equals(key->get_ref<const std::string&>(), expectedKey))
    return make_error("bridge message refused: missing or wrong key");

  auto cmd = doc.find("cmd");
  if (cmd == doc.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty())
    return make_error("bridge message names no command");

  BridgeMessage msg;
  msg.command = cmd->get<std::string>();
  // "bytes" wins when both "bytes" and "args" are present; the decoded bytes are stored as args.
  if (auto bytes = doc.find("bytes"); bytes != doc.end()) {
    if (!bytes->is_string()) return make_error("bridge message bytes must be base64 text");
    auto decoded = decode_base64(bytes->get_ref<const std::string&>());
    if (!decoded) return decoded.error();
    msg.args = std::move(decoded).value();
  } else if (auto args = doc.find("args"); args != doc.end()) {
    msg.args = std::move(*args);
  } else {
    msg.args = nlohmann::json::object();
  }
  return msg;
}

}  // namespace deskshell
