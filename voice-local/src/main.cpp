// zorva-voice-local: a loopback-only voice service for development and tests.
// Prints "listening on http://127.0.0.1:PORT/BASE" as its first line once it
// accepts connections, and exits 0 on SIGTERM or SIGINT.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "audio_decoder.hpp"
#include "converse_service.hpp"
#include "http_server.hpp"
#include "recognizer.hpp"
#include "replies.hpp"
#include "service_options.hpp"
#include "synthesizer.hpp"

namespace {

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace voice_local;
  auto options = parse_service_options(argc, argv, default_model_dir());
  if (!options) {
    std::cerr << "zorva-voice-local: " << options.failure().reason << "\n" << usage_text();
    return 2;
  }
  if (options->showHelp) {
    std::cout << usage_text();
    return 0;
  }

  // Signals are taken by one waiting thread, never by an asynchronous
  // handler: stopping the server is not async-signal-safe. Blocked before any
  // thread exists so that every thread inherits the mask.
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Big buffers (request bodies, decoded audio) go straight to mmap and back
  // to the system when freed, instead of growing the heap for good.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  silence_decoder_logs();

  auto recognizer =
      Recognizer::load(options->modelDir, command_phrases(), default_decoder_tuning());
  if (!recognizer) {
    std::cerr << "zorva-voice-local: " << recognizer.failure().reason << "\n";
    return 1;
  }
  Synthesizer synthesizer;
  ConverseService service(*recognizer.value(), synthesizer, options->maxAudioSeconds);
  VoiceHttpServer server(options.value(), service);

  auto port = server.bind();
  if (!port) {
    std::cerr << "zorva-voice-local: " << port.failure().reason << "\n";
    return 1;
  }

  std::atomic<bool> serving{true};
  std::thread signalWaiter([&] {
    int received = 0;
    sigwait(&signals, &received);
    // stop() only acts once the server loop runs; repeat until it has ended.
    while (serving.load()) {
      server.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  std::printf("listening on http://127.0.0.1:%d%s\n", port.value(), options->basePath.c_str());
  std::fflush(stdout);
  const bool served = server.serve();
  serving.store(false);
  pthread_kill(signalWaiter.native_handle(), SIGTERM);  // wakes the waiter if no signal came
  signalWaiter.join();
  if (!served) {
    std::cerr << "zorva-voice-local: the server stopped unexpectedly\n";
    return 1;
  }
  return 0;
}
