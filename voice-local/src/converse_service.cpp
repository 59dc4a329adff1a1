/*
 * Runs one conversation turn. A greeting is answered directly, typed text goes through
 * reply_to_text, and a recording goes through base64 decoding, PCM decoding, the recognizer and
 * reply_to_transcript. Text and audio turns first look up the session's last reply and then store
 * the new one; that map and its insertion order are shared under sessionsMutex_, while recognition
 * and synthesis run outside the lock. Each successful turn ends with the reply spoken as WAV and
 * returned as JSON with per-stage timings.
 */
#include "converse_service.hpp"

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>

#include "audio_decoder.hpp"
#include "base64.hpp"
#include "mp4_box_repair.hpp"
#include "replies.hpp"

namespace voice_local {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

// An unknown or evicted session yields an empty string.
std::string ConverseService::last_reply(const std::string& sessionId) {
  std::lock_guard lock(sessionsMutex_);
  const auto it = lastReplies_.find(sessionId);
  return it == lastReplies_.end() ? std::string() : it->second;
}

void ConverseService::remember_reply(const std::string& sessionId, const std::string& reply) {
  std::lock_guard lock(sessionsMutex_);
  // insert_or_assign reports true only for a new key, so each session enters sessionOrder_ once.
  // Eviction follows first appearance, not latest use: the 257th distinct session evicts the
  // first.
  if (lastReplies_.insert_or_assign(sessionId, reply).second) sessionOrder_.push_back(sessionId);
  // Sessions are remembered for "repeat that" only; the oldest are forgotten.
  while (sessionOrder_.size() > kRememberedSessions) {
    lastReplies_.erase(sessionOrder_.front());
    sessionOrder_.pop_front();
  }
}

Outcome<ConverseAnswer> ConverseService::answer(ConverseRequest request) {
  TurnTimings timings;
  std::optional<std::string> transcript;
  std::string replyText;

  if (std::holds_alternative<GreetingRequest>(request)) {
    replyText = greeting_reply();
  } else if (auto* text = std::get_if<TextRequest>(&request)) {
    replyText = reply_to_text(text->text, local_now(), last_reply(text->sessionId));
    remember_reply(text->sessionId, replyText);
  } else {
    auto& audio = std::get<AudioRequest>(request);
    // An empty recording is refused before any decoding starts.
    if (audio.audioBase64.empty()) return Failure{400, "the recording is empty"};
    const auto decodeStart = Clock::now();
    auto bytes = base64_decode(audio.audioBase64);
    audio.audioBase64 = {};
    if (!bytes) return Failure{400, "field audio_base64 is not valid padded standard base64"};
    auto pcm = decode_to_recognizer_pcm(drop_repeated_top_level_boxes(std::move(*bytes)),
                                        maxAudioSeconds_);
    if (!pcm) return pcm.failure();
    // decodeMs covers base64 decoding and the box step as well as audio decoding.
    timings.decodeMs = ms_since(decodeStart);

    const auto recognizeStart = Clock::now();
    transcript = recognizer_.transcribe(pcm->samples);
    timings.recognizeMs = ms_since(recognizeStart);
    replyText = reply_to_transcript(*transcript, local_now(), last_reply(audio.sessionId));
    remember_reply(audio.sessionId, replyText);
  }

  const auto synthesizeStart = Clock::now();
  const std::string wav = synthesizer_.speak_wav(replyText);
  timings.synthesizeMs = ms_since(synthesizeStart);

  nlohmann::ordered_json body;
  if (transcript) body["transcript"] = *transcript;
  body["reply_text"] = replyText;
  body["reply_audio_base64"] = base64_encode(wav);
  // When synthesis returns no audio, mime_type is empty and reply_audio_base64 is the empty
  // string.
  body["mime_type"] = wav.empty() ? "" : "audio/wav";
  // The replace error handler substitutes invalid UTF-8 in the transcript or reply instead of
  // throwing during dump. ordered_json keeps the keys in insertion order.
  return ConverseAnswer{body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                        timings};
}

}  // namespace voice_local
