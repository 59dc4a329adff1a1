/*
 * Reads a converse call's JSON body into one of three request forms, or a 400 failure. A bracket
 * scan bounds nesting before the JSON library parses the body. After that, the presence of
 * audio_base64 selects the audio form; otherwise the text field chooses between greeting and text.
 */
#include "converse_request.hpp"

#include <nlohmann/json.hpp>

namespace voice_local {
namespace {

using nlohmann::json;

Failure bad(std::string reason) {
  return Failure{400, std::move(reason)};
}

bool is_blank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Moves the string out of the parsed object and leaves the field empty there, so each field should
// be taken only once.
Outcome<std::string> take_text(json& object, const char* field) {
  const auto it = object.find(field);
  if (it == object.end()) return bad(std::string("missing field: ") + field);
  if (!it->is_string()) return bad(std::string("field ") + field + " must be a JSON string");
  return std::move(it->get_ref<std::string&>());
}

Outcome<std::string> take_session_id(json& object) {
  auto id = take_text(object, "session_id");
  if (!id) return id;
  if (id->empty()) return bad("field session_id must not be empty");
  if (id->size() > kMaxSessionIdBytes) {
    return bad("field session_id is longer than " + std::to_string(kMaxSessionIdBytes) + " bytes");
  }
  return id;
}

}  // namespace

// A backslash inside a string skips the next character, so an escaped quote does not end the
// string. For example, "[[1]]" with maxDepth 1 reaches depth 2 and returns true.
bool json_nests_deeper_than(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

Outcome<ConverseRequest> parse_converse_request(std::string body) {
  // The JSON reader recurses and allocates per level: a body of brackets
  // alone would cost far more than its size. A request is one flat object.
  if (json_nests_deeper_than(body, kMaxJsonDepth)) {
    return bad("JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  json object;
  try {
    object = json::parse(body);
  } catch (const json::parse_error& e) {
    return bad("malformed JSON at byte " + std::to_string(e.byte));
  } catch (const json::exception& e) {
    // Found by fuzzing: a number too large for a double ("1e11111111") is
    // an out_of_range error, not a parse_error.
    return bad(std::string("malformed JSON: ") + e.what());
  }
  body = {};
  if (!object.is_object()) return bad("the request body must be a JSON object");

  // The audio form wins whenever audio_base64 is present, even if text is sent as well. session_id
  // is checked first, so its error is reported before those of the other fields.
  if (object.contains("audio_base64")) {
    auto sessionId = take_session_id(object);
    if (!sessionId) return sessionId.failure();
    auto audio = take_text(object, "audio_base64");
    if (!audio) return audio.failure();
    auto mimeType = take_text(object, "mime_type");
    if (!mimeType) return mimeType.failure();
    return ConverseRequest{AudioRequest{std::move(sessionId.value()), std::move(audio.value()),
                                        std::move(mimeType.value())}};
  }

  auto text = take_text(object, "text");
  if (!text) {
    // When both text and audio_base64 are missing, the message names both; a text that is present
    // but not a string keeps take_text's message.
    if (!object.contains("text")) return bad("missing field: text or audio_base64");
    return text.failure();
  }
  // The empty text asks for the greeting; it carries no session.
  if (is_blank(text.value())) return ConverseRequest{GreetingRequest{}};
  // session_id is read only for non-blank text, so a greeting is accepted whatever session_id
  // holds.
  auto sessionId = take_session_id(object);
  if (!sessionId) return sessionId.failure();
  return ConverseRequest{TextRequest{std::move(sessionId.value()), std::move(text.value())}};
}

}  // namespace voice_local
