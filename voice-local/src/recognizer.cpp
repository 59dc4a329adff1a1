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
  // The whole recording in one call, marked as a full utterance: the decoder
  // then normalises the features over this recording alone (batch CMN). Fed
  // in pieces, it would carry its running estimate over from the previous
  // request, and a fresh process misreads its first turn.
  ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, TRUE);
  ps_end_utt(decoder_);
  int32 score = 0;
  const char* hypothesis = ps_get_hyp(decoder_, &score);
  return hypothesis ? std::string(hypothesis) : std::string();
}

}  // namespace voice_local
