#include "recognizer.hpp"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sys/stat.h>

#include <cstdio>

namespace voice_local {
namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string default_model_dir() {
  return ZORVA_POCKETSPHINX_MODEL_DIR;
}

Outcome<std::unique_ptr<Recognizer>> Recognizer::load(const std::string& modelDir) {
  const std::string hmm = modelDir + "/en-us";
  const std::string lm = modelDir + "/en-us.lm.bin";
  const std::string dict = modelDir + "/cmudict-en-us.dict";
  for (const auto& path : {hmm, lm, dict}) {
    if (!exists(path)) return Failure{500, "speech model file missing: " + path};
  }
  // pocketsphinx logs every utterance at length to stderr; we report our own errors.
  err_set_logfp(nullptr);
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                                 "-dict", dict.c_str(), "-logfn", "/dev/null", nullptr);
  if (!config) return Failure{500, "speech recogniser configuration rejected"};
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  if (!decoder) return Failure{500, "speech recogniser failed to load its model from " + modelDir};
  return std::unique_ptr<Recognizer>(new Recognizer(decoder));
}

Recognizer::~Recognizer() {
  ps_free(decoder_);
}

std::string Recognizer::transcribe(std::span<const int16_t> samples) {
  std::lock_guard lock(mutex_);
  if (ps_start_utt(decoder_) < 0) return {};
  // Fed in slices: ps_process_raw takes a size_t count but works in frames of
  // its own, and slices keep its internal buffers small.
  constexpr size_t kSlice = 16000;
  for (size_t at = 0; at < samples.size(); at += kSlice) {
    const size_t n = std::min(kSlice, samples.size() - at);
    if (ps_process_raw(decoder_, samples.data() + at, n, FALSE, FALSE) < 0) break;
  }
  ps_end_utt(decoder_);
  int32 score = 0;
  const char* hypothesis = ps_get_hyp(decoder_, &score);
  return hypothesis ? std::string(hypothesis) : std::string();
}

}  // namespace voice_local
