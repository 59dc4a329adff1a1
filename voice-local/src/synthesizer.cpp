/*
 * Speaks text through flite. The constructor initialises flite and registers one voice; speak_wav
 * filters the text, synthesises while holding the instance's mutex, and encodes the samples as WAV
 * outside the lock.
 */
#include "synthesizer.hpp"

#include <flite/flite.h>

#include <memory>
#include <span>

#include "wav_writer.hpp"

extern "C" cst_voice* register_cmu_us_slt(const char* voxdir);

namespace voice_local {
namespace {

struct WaveDeleter {
  void operator()(cst_wave* w) const noexcept { delete_wave(w); }
};

}  // namespace

Synthesizer::Synthesizer() {
  flite_init();
  voice_ = register_cmu_us_slt(nullptr);
}

std::string Synthesizer::speak_wav(std::string_view text) {
  const std::string speakable = speakable_text(text);
  // Text that is empty or all spaces after filtering returns no WAV, and flite is never called.
  if (speakable.find_first_not_of(' ') == std::string::npos) return {};
  std::unique_ptr<cst_wave, WaveDeleter> wave;
  {
    std::lock_guard lock(mutex_);
    wave.reset(flite_text_to_wave(speakable.c_str(), voice_));
  }
  if (!wave || wave->num_samples <= 0) return {};
  // The deleter frees the wave on every return path; samples are interleaved, so the count is
  // samples times channels.
  const auto count =
      static_cast<size_t>(wave->num_samples) * static_cast<size_t>(wave->num_channels);
  return encode_wav_s16(std::span<const int16_t>(wave->samples, count), wave->sample_rate,
                        wave->num_channels);
}

std::string speakable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Each byte of a multibyte UTF-8 character becomes its own space, as do tab, newline and DEL.
    out += (u >= 0x20 && u < 0x7f) ? c : ' ';
  }
  return out;
}

}  // namespace voice_local
