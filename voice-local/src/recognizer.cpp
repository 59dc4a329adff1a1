#include "recognizer.hpp"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>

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
constexpr std::string_view kVowels[] = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER",
                                        "EY", "IH", "IY", "OW", "OY", "UH", "UW"};

std::string phone_word(const char* phone) {
  std::string word = kPhoneWordPrefix;
  for (const char* c = phone; *c; ++c) word += static_cast<char>(*c - 'A' + 'a');
  return word;
}

// Set on half of the voices of bench/voice-local/intents.py (the other half
// held out): phrases that were said score from about +20 to -30 per frame of
// their words against the phone loop, phrases forced onto other speech below
// -33, noise alone below -100.
constexpr double kMinCommandMargin = -32;

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Silences, breaths and noises the decoder inserts are written <s>, </s>,
// <sil>, [NOISE], ...; they count for the acoustic score but are not words.
bool is_filler(const char* word) {
  return word[0] == '<' || word[0] == '[';
}

// Sets named decoder options on the live configuration, typed as pocketsphinx
// declares them: a search reads them when it is made, so each search can have
// its own. Returns the values they replace (to be put back), or nothing when
// an option is unknown.
std::optional<DecoderOptions> apply(cmd_ln_t* config, const DecoderOptions& options) {
  DecoderOptions previous;
  for (const auto& [name, value] : options) {
    const arg_t* arg = ps_args();
    while (arg->name && name != arg->name) ++arg;
    if (!arg->name) return std::nullopt;
    const int type = arg->type & ~ARG_REQUIRED;
    char before[64];
    if (type == ARG_INTEGER || type == ARG_BOOLEAN) {
      std::snprintf(before, sizeof before, "%ld", cmd_ln_int_r(config, name.c_str()));
    } else if (type == ARG_FLOATING) {
      std::snprintf(before, sizeof before, "%.17g", cmd_ln_float_r(config, name.c_str()));
    } else {
      return std::nullopt;  // only numbers and switches are tuned per search
    }
    previous.emplace_back(name, before);
    char* end = nullptr;
    if (type == ARG_INTEGER) {
      const long number = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end) return std::nullopt;
      cmd_ln_set_int_r(config, name.c_str(), number);
    } else if (type == ARG_FLOATING) {
      const double number = std::strtod(value.c_str(), &end);
      if (value.empty() || *end) return std::nullopt;
      cmd_ln_set_float_r(config, name.c_str(), number);
    } else {
      cmd_ln_set_boolean_r(config, name.c_str(), value == "yes" || value == "true" || value == "1");
    }
  }
  std::reverse(previous.begin(), previous.end());  // put back last set first
  return previous;
}

std::vector<std::string> pronunciations(ps_decoder_t* decoder, const std::string& word) {
  std::vector<std::string> found;
  for (int n = 1;; ++n) {
    const std::string entry = n == 1 ? word : word + "(" + std::to_string(n) + ")";
    char* phones = ps_lookup_word(decoder, entry.c_str());
    if (!phones) break;
    found.emplace_back(phones);
    ckd_free(phones);
  }
  return found;
}

// Speakers often leave a final P, T or K unreleased ("hel(p)", "sto(p)"), and
// in noise its short burst is lost altogether: with only the dictionary's
// pronunciation, the grammar explained a noisy "help" better as "hello". The
// one-word commands of one syllable, where that stop is much of the evidence,
// get a pronunciation without it. Not the words of longer phrases: the
// dictionary is shared with the general model, where "that" without its T is
// "the" and took its place in a tenth of the free sentences. Added before the
// language model is loaded, like the phone words, so they do not become words
// of it.
bool add_unreleased_variants(ps_decoder_t* decoder, const std::vector<std::string>& phrases) {
  std::set<std::string> words;
  for (const auto& phrase : phrases) {
    if (phrase.find(' ') == std::string::npos) words.insert(phrase);
  }
  for (const auto& word : words) {
    auto known = pronunciations(decoder, word);
    const std::size_t dictionary = known.size();
    for (std::size_t i = 0; i < dictionary; ++i) {
      const auto variant = without_unreleased_final_stop(known[i]);
      if (!variant || std::find(known.begin(), known.end(), *variant) != known.end()) continue;
      const std::string entry = word + "(" + std::to_string(known.size() + 1) + ")";
      if (ps_add_word(decoder, entry.c_str(), variant->c_str(), FALSE) < 0) return false;
      known.push_back(*variant);
    }
  }
  return true;
}

}  // namespace

std::string default_model_dir() {
  return ZORVA_POCKETSPHINX_MODEL_DIR;
}

DecoderTuning default_decoder_tuning() {
  DecoderTuning tuning;
  // The acoustic model scores each frame against its best senone. By default
  // only the senones a search has active are computed, so each search
  // measured against a different best and the margin between the command
  // grammar and the phone loop compared unlike with unlike; computing all of
  // them gives both searches the same yardstick. Commands and free sentences
  // then lie further apart: on the benchmark's tuning voices, 0 sentences
  // taken for a command instead of 1 with 2 more commands believed. It costs
  // the command passes about two thirds more processor time; the general
  // pass has most senones active anyway.
  tuning.common = {{"-compallsen", "yes"}};
  // The command grammar and the phone loop are small searches: wide beams cost
  // little there, let the grammar reach its end on every recording, and give
  // the phone loop its best path, so that the margin separates commands from
  // other speech (at the old beams a fifth of the short commands ended with
  // no phrase at all).
  tuning.commands = {{"-beam", "1e-80"},
                     {"-pbeam", "1e-80"},
                     {"-wbeam", "1e-60"},
                     {"-lpbeam", "1e-60"},
                     {"-lponlybeam", "1e-60"}};
  // Without the general model's second (flat-lexicon) pass and with a cap on
  // active HMMs, it takes about a seventh less processor time on clean free
  // speech and a third less in noise, at the same word error rate on the
  // benchmark's free sentences; narrower beams cost far more words than they
  // save time.
  tuning.free = {{"-fwdflat", "no"}, {"-maxhmmpf", "10000"}};
  return tuning;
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

std::optional<std::string> without_unreleased_final_stop(std::string_view phones) {
  const std::size_t last = phones.rfind(' ');
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view final = phones.substr(last + 1);
  if (final != "P" && final != "T" && final != "K") return std::nullopt;
  const std::string_view rest = phones.substr(0, last);
  // A single phone left (a lone vowel) would fit almost any short sound.
  if (rest.find(' ') == std::string_view::npos) return std::nullopt;
  // Only in one syllable is the stop a large share of the word: "repeat"
  // without its T lost more phrases to it than it won.
  int vowels = 0;
  for (std::size_t start = 0; start < rest.size();) {
    std::size_t end = rest.find(' ', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view phone = rest.substr(start, end - start);
    vowels += std::find(std::begin(kVowels), std::end(kVowels), phone) != std::end(kVowels);
    start = end + 1;
  }
  if (vowels != 1) return std::nullopt;
  return std::string(rest);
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
    const std::string& modelDir, const std::vector<std::string>& commandPhrases,
    const DecoderTuning& tuning) {
  const std::string hmm = modelDir + "/en-us";
  const std::string lm = modelDir + "/en-us.lm.bin";
  const std::string dict = modelDir + "/cmudict-en-us.dict";
  for (const auto& path : {hmm, lm, dict}) {
    if (!exists(path)) return Failure{500, "speech model file missing: " + path};
  }
  // pocketsphinx logs every utterance at length to stderr; we report our own errors.
  err_set_logfp(nullptr);
  std::vector<std::string> args{"-hmm", hmm, "-dict", dict, "-logfn", "/dev/null"};
  for (const auto& [name, value] : tuning.common) {
    args.push_back(name);
    args.push_back(value);
  }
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
  if (!add_unreleased_variants(decoder, commandPhrases))
    return Failure{500, "speech recogniser refused a pronunciation of a command word"};
  const auto untuned = apply(ps_get_config(decoder), tuning.commands);
  if (!untuned) return Failure{500, "speech recogniser refused the command passes' options"};
  if (ps_set_jsgf_string(decoder, kCommandSearch, command_grammar(commandPhrases).c_str()) < 0)
    return Failure{500, "speech recogniser refused the command grammar"};
  if (ps_set_jsgf_string(decoder, kPhoneSearch, phone_loop_grammar().c_str()) < 0)
    return Failure{500, "speech recogniser refused the phone loop"};
  apply(ps_get_config(decoder), *untuned);
  if (!apply(ps_get_config(decoder), tuning.free))
    return Failure{500, "speech recogniser refused the general pass's options"};
  if (ps_set_lm_file(decoder, kFreeSearch, lm.c_str()) < 0) {
    return Failure{500, "speech recogniser failed to load the language model " + lm};
  }
  return recognizer;
}

Recognizer::~Recognizer() {
  ps_free(decoder_);
}

namespace {

struct FrontEndFree {
  void operator()(fe_t* fe) const noexcept { fe_free(fe); }
};
struct CepstraFree {
  void operator()(mfcc_t** frames) const noexcept { fe_free_2d(frames); }
};

}  // namespace

// The cepstra of one recording, from a front end of its own: the decoder's
// front end keeps its estimates of the noise and of where speech is from one
// utterance to the next, so the same audio was heard differently depending on
// what came before it, the passes over one recording (each fed the samples
// again) disagreed with each other, and the margin between them wandered.
struct Recognizer::Features {
  std::unique_ptr<mfcc_t*, CepstraFree> frames;
  int32 count = 0;
  int32 width = 0;  // values per frame
};

Recognizer::Features Recognizer::features(std::span<const int16_t> samples) {
  Features features;
  std::unique_ptr<fe_t, FrontEndFree> frontEnd(fe_init_auto_r(ps_get_config(decoder_)));
  if (!frontEnd || fe_start_utt(frontEnd.get()) < 0) return features;
  features.width = fe_get_output_size(frontEnd.get());
  mfcc_t** frames = nullptr;
  if (fe_process_utt(frontEnd.get(), samples.data(), samples.size(), &frames, &features.count) <
      0) {
    features.count = 0;
  }
  features.frames.reset(frames);
  // A last partial frame, if any, is left out: 10 ms at the end of a recording.
  std::vector<mfcc_t> last(static_cast<std::size_t>(features.width));
  int32 lastCount = 0;
  fe_end_utt(frontEnd.get(), last.data(), &lastCount);
  if (!features.frames) features.count = 0;
  return features;
}

PassResult Recognizer::decode(const char* search, const Features& features) {
  PassResult pass;
  const std::clock_t start = std::clock();
  struct Timer {
    PassResult& pass;
    std::clock_t start;
    ~Timer() { pass.cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }
  } timer{pass, start};
  if (features.count == 0) return pass;
  if (ps_set_search(decoder_, search) < 0 || ps_start_utt(decoder_) < 0) return pass;
  // The whole recording in one call, marked as a full utterance: the decoder
  // then normalises the cepstra over this recording alone (batch CMN). Fed
  // in pieces, it would carry its running estimate over from the previous
  // request, and a fresh process misreads its first turn.
  // The decoder normalises the cepstra it is given in place; each pass gets
  // its own copy, or the passes after the first would hear them normalised
  // twice (the general model lost a third of its words that way).
  const auto width = static_cast<std::size_t>(features.width);
  std::vector<mfcc_t> copy(
      features.frames.get()[0],
      features.frames.get()[0] + static_cast<std::size_t>(features.count) * width);
  std::vector<mfcc_t*> rows(static_cast<std::size_t>(features.count));
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = copy.data() + i * width;
  ps_process_cep(decoder_, rows.data(), features.count, FALSE, TRUE);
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

RecognitionDetails Recognizer::analyse(std::span<const int16_t> samples, Passes passes) {
  std::lock_guard lock(mutex_);
  RecognitionDetails details;
  const Features heard = features(samples);
  if (passes != Passes::Free) {
    details.command = decode(kCommandSearch, heard);
    details.frames = std::max(1, ps_get_n_frames(decoder_));
    if (!details.command.words.empty()) {
      details.phones = decode(kPhoneSearch, heard);
      // Per frame of the phrase's words: silence around a short command is
      // explained alike by both searches and would otherwise dilute the margin.
      details.commandMargin = static_cast<double>(details.command.score - details.phones.score) /
                              std::max(1, details.command.speechFrames);
    }
    details.commandAccepted = command_believed(details);
    if (details.commandAccepted) details.transcript = details.command.words;
  }
  const bool freeNeeded =
      passes == Passes::Free || (passes == Passes::Service && !details.commandAccepted);
  if (freeNeeded || passes == Passes::All) {
    details.free = decode(kFreeSearch, heard);
    details.frames = std::max(1, ps_get_n_frames(decoder_));
    if (!details.commandAccepted) details.transcript = details.free.words;
  }
  return details;
}

}  // namespace voice_local
