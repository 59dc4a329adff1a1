/*
 * Writes the standard 44-byte RIFF/WAVE header, all fields little-endian, then the samples. For
 * 1000 mono samples at 16000 Hz, the data is 2000 bytes, the RIFF size 2036, the byte rate 32000
 * and the block align 2.
 */
#include "wav_writer.hpp"

namespace voice_local {
namespace {

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put_u16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

}  // namespace

std::string encode_wav_s16(std::span<const int16_t> samples, int sampleRate, int channels) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  put_u32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, static_cast<uint16_t>(channels));
  put_u32(out, static_cast<uint32_t>(sampleRate));
  put_u32(out, static_cast<uint32_t>(sampleRate * channels * 2));
  put_u16(out, static_cast<uint16_t>(channels * 2));
  put_u16(out, 16);
  out += "data";
  put_u32(out, dataBytes);
  // The cast keeps each sample's bits unchanged; it only lets put_u16 split the sample into two
  // bytes.
  for (int16_t s : samples) put_u16(out, static_cast<uint16_t>(s));
  return out;
}

}  // namespace voice_local
