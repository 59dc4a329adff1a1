#pragma once
// RIFF/WAVE with 16-bit PCM: WebKit plays it without any codec plug-in.
#include <cstdint>
#include <span>
#include <string>

namespace voice_local {

std::string encode_wav_s16(std::span<const int16_t> samples, int sampleRate, int channels);

}  // namespace voice_local
