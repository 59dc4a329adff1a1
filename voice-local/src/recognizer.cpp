#include "recognizer.hpp"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace voice_local {
namespace {

constexpr const char* kCommandSearch = "commands";
constexpr const char* kPhoneSearch = "phones";
constexpr const char* kFreeSearch = "free";

// The phones of the en-us acoustic model. Each becomes a pseudo-word
// "ph_<phone>" of the dictionary (never of the language model) for a free
// phone loop: the yardstick a command phrase is measured against. A phrase
// that was really said explains the sound about as well as free phones do;
// a phrase forced onto other speech explains it much worse.
constexpr const char* kPhones[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH",
                                   "EH", "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
                                   "L",  "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S",  "SH",
                                   "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};
constexpr const char* kPhoneWordPrefix = "ph_";

std::string phone_word(const char* phone) {
  std::string word = kPhoneWordPrefix;
  for (const char* c = phone; *c; ++c) word += static_cast<char>(*c - 'A' + 'a');
  return word;
}

// Set on bench/voice-local/intents.py: phrases that were said score from
// about +10 to -10 per frame of their words against the phone loop, phrases
// forced onto other speech mostly far below, noise alone below -100.
constexpr double kMinCommandMargin = -10;

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Silences, breaths and noises the decoder inserts are written <s>, </s>,
// <sil>, [NOISE], ...; they count for the acoustic score but are not words.
bool is_filler(const char* word) {
  return word[0] == '<' || word[0] == '[';
}

}  // namespace

std::string default_model_dir() {
  return ZORVA_POCKETSPHINX_MODEL_DIR;
}

std::string command_grammar(const std::vector<std::string>& phrases) {
  std::string alternatives;
  for (const auto& phrase : phrases) {
    if (!alternatives.empty()) alternatives += " | ";
    alternatives += phrase;
  }
  return "#JSGF V1.0;\ngrammar commands;\npublic <command> = [please] ( " + alternatives +
         " ) [please];\n";
}

std::string phone_loop_grammar() {
  std::string phones;
  for (const char* phone : kPhones) {
    if (!phones.empty()) phones += " | ";
    phones += phone_word(phone);
  }
  return "#JSGF V1.0;\ngrammar phones;\npublic <phones> = ( " + phones + " )+;\n";
}

bool command_believed(const RecognitionDetails& details) {
  return !details.command.words.empty() && details.commandMargin >= kMinCommandMargin;
}

Outcome<std::unique_ptr<Recognizer>> Recognizer::load(
    const std::string& modelDir, const std::vector<std::string>& commandPhrases) {
  const std::string hmm = modelDir + "/en-us";
  const std::string lm = modelDir + "/en-us.lm.bin";
  const std::string dict = modelDir + "/cmudict-en-us.dict";
  for (const auto& path : {hmm, lm, dict}) {
    if (!exists(path)) return Failure{500, "speech model file missing: " + path};
  }
  // pocketsphinx logs every utterance at length to stderr; we report our own errors.
  err_set_logfp(nullptr);
  std::vector<std::string> args{"-hmm", hmm, "-dict", dict, "-logfn", "/dev/null"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  cmd_ln_t* config =
      cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), TRUE);
  if (!config) return Failure{500, "speech recogniser configuration rejected"};
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  if (!decoder) return Failure{500, "speech recogniser failed to load its model from " + modelDir};
  std::unique_ptr<Recognizer> recognizer(new Recognizer(decoder));
  // The phone words join the dictionary before the language model is loaded:
  // added later, pocketsphinx would add them to the model as well.
  for (const char* phone : kPhones) {
    const std::string word = phone_word(phone);
    if (ps_add_word(decoder, word.c_str(), phone, FALSE) < 0)
      return Failure{500, "speech recogniser refused the phone word " + word};
  }
  if (ps_set_jsgf_string(decoder, kCommandSearch, command_grammar(commandPhrases).c_str()) < 0)
    return Failure{500, "speech recogniser refused the command grammar"};
  if (ps_set_jsgf_string(decoder, kPhoneSearch, phone_loop_grammar().c_str()) < 0)
    return Failure{500, "speech recogniser refused the phone loop"};
  if (ps_set_lm_file(decoder, kFreeSearch, lm.c_str()) < 0) {
    return Failure{500, "speech recogniser failed to load the language model " + lm};
  }
  return recognizer;
}

Recognizer::~Recognizer() {
  ps_free(decoder_);
}

PassResult Recognizer::decode(const char* search, std::span<const int16_t> samples) {
  PassResult pass;
  const std::clock_t start = std::clock();
  struct Timer {
    PassResult& pass;
    std::clock_t start;
    ~Timer() { pass.cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }
  } timer{pass, start};
  if (ps_set_search(decoder_, search) < 0 || ps_start_utt(decoder_) < 0) return pass;
  // The whole recording in one call, marked as a full utterance: the decoder
  // then normalises the features over this recording alone (batch CMN). Fed
  // in pieces, it would carry its running estimate over from the previous
  // request, and a fresh process misreads its first turn.
  ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, TRUE);
  ps_end_utt(decoder_);
  int32 score = 0;
  const char* hypothesis = ps_get_hyp(decoder_, &score);
  // The grammar search gives no words when no path reached the grammar's end.
  if (!hypothesis || !*hypothesis) return pass;
  pass.words = hypothesis;
  pass.score = score;
  for (ps_seg_t* seg = ps_seg_iter(decoder_); seg; seg = ps_seg_next(seg)) {
    int32 ascr = 0, lscr = 0, lback = 0;
    ps_seg_prob(seg, &ascr, &lscr, &lback);
    pass.acoustic += ascr;
    if (!is_filler(ps_seg_word(seg))) {
      ++pass.words_count;
      int first = 0, last = 0;
      ps_seg_frames(seg, &first, &last);
      pass.speechFrames += last - first + 1;
    }
  }
  return pass;
}

RecognitionDetails Recognizer::analyse(std::span<const int16_t> samples, bool alwaysFreePass) {
  std::lock_guard lock(mutex_);
  RecognitionDetails details;
  details.command = decode(kCommandSearch, samples);
  details.frames = std::max(1, ps_get_n_frames(decoder_));
  if (!details.command.words.empty()) {
    details.phones = decode(kPhoneSearch, samples);
    // Per frame of the phrase's words: silence around a short command is
    // explained alike by both searches and would otherwise dilute the margin.
    details.commandMargin = static_cast<double>(details.command.score - details.phones.score) /
                            std::max(1, details.command.speechFrames);
  }
  details.commandAccepted = command_believed(details);
  if (details.commandAccepted) details.transcript = details.command.words;
  if (!details.commandAccepted || alwaysFreePass) {
    details.free = decode(kFreeSearch, samples);
    if (!details.commandAccepted) details.transcript = details.free.words;
  }
  return details;
}

}  // namespace voice_local
