#pragma once
// Speech to text with pocketsphinx and its US English model. One decoder is
// loaded at start (it takes a while and some memory) and shared: pocketsphinx
// decoders are not thread-safe, so utterances are recognised one at a time.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "outcome.hpp"

struct ps_decoder_s;

namespace voice_local {

// Where Debian's pocketsphinx-en-us puts the model (set at build time).
std::string default_model_dir();

class Recognizer {
 public:
  // `modelDir` holds en-us/ (acoustic model), en-us.lm.bin and cmudict-en-us.dict.
  static Outcome<std::unique_ptr<Recognizer>> load(const std::string& modelDir);
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // 16 kHz mono samples in, lower-case words out; empty when nothing was understood.
  std::string transcribe(std::span<const int16_t> samples);

 private:
  explicit Recognizer(ps_decoder_s* decoder) : decoder_(decoder) {}
  std::mutex mutex_;
  ps_decoder_s* decoder_;
};

}  // namespace voice_local
