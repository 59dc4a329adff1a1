// zorva-voice-say TEXT OUT.wav: speaks TEXT with the service's own voice into
// a WAV file, so that tests and benchmarks can make real spoken turns.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "synthesizer.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: zorva-voice-say TEXT OUT.wav\n";
    return 2;
  }
  voice_local::Synthesizer synthesizer;
  const std::string wav = synthesizer.speak_wav(argv[1]);
  if (wav.empty()) {
    std::cerr << "zorva-voice-say: nothing to say\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
  if (!out) {
    std::cerr << "zorva-voice-say: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
