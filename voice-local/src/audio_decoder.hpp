#pragma once
// Turns a recording held in memory (AAC in MP4, fragmented or not; Opus in
// WebM; also Vorbis/Ogg, FLAC, MP3 and WAV) into 16 kHz mono signed 16-bit
// samples, the input the recognizer expects.
#include <cstdint>
#include <string_view>
#include <vector>

#include "outcome.hpp"

namespace voice_local {

inline constexpr int kRecognizerSampleRate = 16000;

struct DecodedAudio {
  std::vector<int16_t> samples;  // 16 kHz, mono
  double seconds() const { return static_cast<double>(samples.size()) / kRecognizerSampleRate; }
};

// libav reports damaged input on stderr at length; the service reports its own errors.
void silence_decoder_logs();

// Fails with 413 when the audio runs longer than `maxSeconds`, with 422 when it
// cannot be decoded or holds no sound at all.
Outcome<DecodedAudio> decode_to_recognizer_pcm(std::string_view bytes, double maxSeconds);

}  // namespace voice_local
