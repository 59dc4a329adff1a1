#pragma once
// Speech to text with pocketsphinx and its US English model, in two passes
// over the same audio. The first is constrained to the phrases of the
// service's own commands (a JSGF grammar), which holds across voices where the
// general model does not; the second, the general language model, takes free
// speech. A phrase is believed only when it explains the sound nearly as well
// as a free phone loop over the same audio does (a third, cheap grammar pass);
// otherwise the general model's words are the transcript, and when it finds
// none the answer is an honest "did not understand".
// One decoder is loaded at start (it takes a while and some memory) and
// shared; the three searches live in it and are switched per pass. pocketsphinx
// decoders are not thread-safe, so utterances are recognised one at a time.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "outcome.hpp"

struct ps_decoder_s;

namespace voice_local {

// Where Debian's pocketsphinx-en-us puts the model (set at build time).
std::string default_model_dir();

// What one pass made of a recording. The path score is in the decoder's log
// units (larger is better), the acoustic part normalised per frame against
// the best state of the acoustic model, so two grammar passes over the same
// audio compare.
struct PassResult {
  std::string words;
  int32_t score = 0;      // the search's own path score (acoustic and grammar)
  int32_t acoustic = 0;   // acoustic part of the path's segments
  int words_count = 0;    // real words, fillers and silences left out
  int speechFrames = 0;   // frames of the real words
  double cpuSeconds = 0;  // processor time the pass took
};

struct RecognitionDetails {
  PassResult command;  // best phrase of the command grammar ("" when no phrase fits)
  PassResult phones;   // the free phone loop (only when there was a phrase to measure)
  PassResult free;     // the general model's words (only when the phrase was not believed)
  int frames = 0;      // 10 ms frames of the recording
  // How the phrase's path score compares with the phone loop's, per frame of
  // the phrase's words (decoder log units); near or above 0 when it was said.
  double commandMargin = 0;
  bool commandAccepted = false;  // the phrase is the transcript
  std::string transcript;        // the decision: the phrase, the free words or ""
};

// Decoder settings as on pocketsphinx's command line ("-beam", "1e-40").
using DecoderOptions = std::vector<std::pair<std::string, std::string>>;
struct DecoderTuning {
  DecoderOptions common;    // the whole decoder: front end and acoustic model
  DecoderOptions commands;  // the command grammar and the phone loop
  DecoderOptions free;      // the general model's search
};

// The settings the service runs with (set on bench/voice-local/intents.py).
DecoderTuning default_decoder_tuning();

class Recognizer {
 public:
  // `modelDir` holds en-us/ (acoustic model), en-us.lm.bin and cmudict-en-us.dict;
  // `commandPhrases` are lower-case words of the dictionary.
  static Outcome<std::unique_ptr<Recognizer>> load(const std::string& modelDir,
                                                   const std::vector<std::string>& commandPhrases,
                                                   const DecoderTuning& tuning = {});
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // 16 kHz mono samples in, lower-case words out; empty when nothing was understood.
  std::string transcribe(std::span<const int16_t> samples) { return analyse(samples).transcript; }
  // Which passes run: the service's (the general model only when no phrase
  // was believed), all of them, only the command passes (trials of the
  // decision), or only the general model (the service before it listened for
  // its commands; the benchmark's "before").
  enum class Passes { Service, All, Commands, Free };
  RecognitionDetails analyse(std::span<const int16_t> samples, Passes passes = Passes::Service);

 private:
  explicit Recognizer(ps_decoder_s* decoder) : decoder_(decoder) {}
  struct Features;
  Features features(std::span<const int16_t> samples);
  PassResult decode(const char* search, const Features& features);

  std::mutex mutex_;
  ps_decoder_s* decoder_;
};

// The JSGF grammar accepting exactly the given phrases (with an optional
// "please" around them).
std::string command_grammar(const std::vector<std::string>& phrases);

// The pronunciation without its final voiceless stop ("HH EH L P" -> "HH EH L"),
// when it is of one syllable, ends in one and at least two phones remain.
std::optional<std::string> without_unreleased_final_stop(std::string_view phones);

// Whether the command pass's phrase is the transcript; apart from the decoder
// so that the rule can be tested on its own.
bool command_believed(const RecognitionDetails& details);

}  // namespace voice_local
