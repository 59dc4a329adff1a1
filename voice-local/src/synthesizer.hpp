#pragma once
// Text to speech with flite's cmu_us_slt voice, returned as a WAV file.
#include <mutex>
#include <string>
#include <string_view>

struct cst_voice_struct;

namespace voice_local {

class Synthesizer {
 public:
  Synthesizer();
  Synthesizer(const Synthesizer&) = delete;
  Synthesizer& operator=(const Synthesizer&) = delete;

  // WAV bytes (16-bit PCM, mono); empty when the text yields no sound.
  std::string speak_wav(std::string_view text);

 private:
  std::mutex mutex_;  // flite keeps per-voice state while it synthesises
  cst_voice_struct* voice_;
};

// Keeps only what flite can pronounce sensibly: ASCII letters, digits and
// punctuation; everything else becomes a space.
std::string speakable_text(std::string_view text);

}  // namespace voice_local
