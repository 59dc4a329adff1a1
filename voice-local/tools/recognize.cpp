// zorva-voice-recognize FILE...: decodes each recording as the service does and
// prints one JSON line per file with both passes and the decision, so that the
// benchmark can score them and the thresholds can be checked. "free" alone is
// what the service understood before it listened for its commands first.
#include <sys/resource.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>

#include "audio_decoder.hpp"
#include "mp4_box_repair.hpp"
#include "recognizer.hpp"
#include "replies.hpp"

namespace {

// CPU time of this process: the machine is shared, so wall time would measure
// the other processes as much as the recogniser.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

nlohmann::json pass_json(const voice_local::PassResult& pass) {
  return {{"words", pass.words},
          {"score", pass.score},
          {"cpu_s", pass.cpuSeconds},
          {"acoustic", pass.acoustic},
          {"words_count", pass.words_count},
          {"speech_frames", pass.speechFrames}};
}

// The non-empty pieces of `text` between `delimiter`s.
std::vector<std::string> split(std::string_view text, char delimiter) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(delimiter, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// "-beam 1e-40 -fwdflat no" into pairs.
voice_local::DecoderOptions parse_options(std::string_view text) {
  voice_local::DecoderOptions options;
  const auto words = split(text, ' ');
  for (std::size_t i = 0; i + 1 < words.size(); i += 2)
    options.emplace_back(words[i], words[i + 1]);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace voice_local;
  if (argc < 2) {
    std::cerr << "usage: zorva-voice-recognize [--service-passes|--command-passes|--free-pass] "
                 "[--decoder-defaults] [--phrases 'help|hello'] [--common|--commands|--free "
                 "'-option value ...'] FILE...\n";
    return 2;
  }
  silence_decoder_logs();
  // --service-passes: only the passes the service runs (the general one only
  // when no phrase was believed), for quick trials of the command pass.
  // --command-passes: the command grammar and the phone loop only.
  // --free-pass: the general model only. --decoder-defaults: pocketsphinx's
  // own settings instead of the service's (as the service had before).
  // --phrases: a grammar of these phrases instead of the service's commands, to see
  // how two phrases compete on the same recordings.
  // --common/--commands/--free: decoder options for trials, on top of the service's.
  auto passes = Recognizer::Passes::All;
  DecoderTuning tuning = default_decoder_tuning();
  std::vector<std::string> phrases = command_phrases();
  int first = 1;
  for (; first < argc; ++first) {
    const std::string_view arg = argv[first];
    if (arg == "--service-passes") {
      passes = Recognizer::Passes::Service;
    } else if (arg == "--command-passes") {
      passes = Recognizer::Passes::Commands;
    } else if (arg == "--free-pass") {
      passes = Recognizer::Passes::Free;
    } else if (arg == "--decoder-defaults") {
      tuning = {};
    } else if (first + 1 < argc && arg == "--phrases") {
      phrases = split(argv[++first], '|');
    } else if (first + 1 < argc && (arg == "--common" || arg == "--commands" || arg == "--free")) {
      auto& into = arg == "--common"     ? tuning.common
                   : arg == "--commands" ? tuning.commands
                                         : tuning.free;
      for (auto& option : parse_options(argv[++first])) into.push_back(option);
    } else {
      break;
    }
  }
  auto recognizer = Recognizer::load(default_model_dir(), phrases, tuning);
  if (!recognizer) {
    std::cerr << "zorva-voice-recognize: " << recognizer.failure().reason << "\n";
    return 1;
  }
  for (int i = first; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nlohmann::json line{{"file", argv[i]}};
    auto pcm = decode_to_recognizer_pcm(drop_repeated_top_level_boxes(std::move(bytes)), 60);
    if (!pcm) {
      line["error"] = pcm.failure().reason;
    } else {
      const double start = cpu_seconds();
      const auto d = recognizer.value()->analyse(pcm->samples, passes);
      line["recognize_cpu_s"] = cpu_seconds() - start;
      line["seconds"] = pcm->seconds();
      line["frames"] = d.frames;
      line["command"] = pass_json(d.command);
      line["free"] = pass_json(d.free);
      line["phones"] = pass_json(d.phones);
      line["command_margin"] = d.commandMargin;
      line["command_accepted"] = d.commandAccepted;
      line["transcript"] = d.transcript;
    }
    std::cout << line.dump() << std::endl;
  }
  return 0;
}
