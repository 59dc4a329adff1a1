#pragma once
// One conversation turn: decode and recognise a recording (or take the typed
// text), choose the reply, speak it. Independent of HTTP so that it can be
// driven directly.
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "converse_request.hpp"
#include "outcome.hpp"
#include "recognizer.hpp"
#include "synthesizer.hpp"

namespace voice_local {

struct TurnTimings {
  double decodeMs = 0;
  double recognizeMs = 0;
  double synthesizeMs = 0;
};

struct ConverseAnswer {
  std::string json;  // transcript (audio turns), reply_text, reply_audio_base64, mime_type
  TurnTimings timings;
};

class ConverseService {
 public:
  ConverseService(Recognizer& recognizer, Synthesizer& synthesizer, double maxAudioSeconds)
      : recognizer_(recognizer), synthesizer_(synthesizer), maxAudioSeconds_(maxAudioSeconds) {}

  Outcome<ConverseAnswer> answer(ConverseRequest request);

 private:
  static constexpr size_t kRememberedSessions = 256;
  std::string last_reply(const std::string& sessionId);
  void remember_reply(const std::string& sessionId, const std::string& reply);

  std::mutex sessionsMutex_;
  std::unordered_map<std::string, std::string> lastReplies_;
  std::deque<std::string> sessionOrder_;
  Recognizer& recognizer_;
  Synthesizer& synthesizer_;
  double maxAudioSeconds_;
};

}  // namespace voice_local
