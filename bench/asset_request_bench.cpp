// Cost of answering one request on the application origin, next to a bare
// Brotli decode of the same body into a fresh buffer, measured in one run.
// Prints the ratio per file and the bundle's sizes.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "deskshell/asset_request.hpp"
#include BENCH_BUNDLE_HEADER

namespace {

constexpr std::string_view kOrigin = "zorva://localhost";

// Exits with status 1 when the key is absent, so a decode benchmark never runs against a missing
// file.
const deskshell::AssetEntry& entry_for(std::string_view key) {
  const deskshell::AssetEntry* entry = BENCH_BUNDLE().find(key);
  if (entry == nullptr) {
    std::fprintf(stderr, "no %.*s in the bundle\n", static_cast<int>(key.size()), key.data());
    std::exit(1);
  }
  return *entry;
}

void full_request(benchmark::State& state, std::string_view key) {
  // The URI is built once, outside the timed loop, so only answer_asset_request is measured.
  const std::string uri = std::string(kOrigin) + std::string(key);
  for (auto _ : state) {
    deskshell::SchemeResponse response =
        deskshell::answer_asset_request(BENCH_BUNDLE(), kOrigin, uri, kOrigin);
    // Any answer other than 200 flags the run as failed instead of timing a miss.
    if (response.status != 200) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(response.body.data());
  }
}

void bare_decode(benchmark::State& state, std::string_view key) {
  const deskshell::AssetEntry& entry = entry_for(key);
  for (auto _ : state) {
    // A fresh buffer on every iteration, so its allocation is timed too; `size` goes in as the
    // room available and comes back as the decoded length.
    std::vector<std::uint8_t> content(entry.contentSize);
    std::size_t size = content.size();
    if (BrotliDecoderDecompress(entry.body.size(), entry.body.data(), &size, content.data()) !=
        BROTLI_DECODER_RESULT_SUCCESS) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(content.data());
  }
}

// Each capture is named "<function>/<label>", e.g. "full_request/index_html", which main rebuilds
// to find the times.
BENCHMARK_CAPTURE(full_request, index_html, "/index.html");
BENCHMARK_CAPTURE(bare_decode, index_html, "/index.html");
BENCHMARK_CAPTURE(full_request, voice_converse_bundled_js, "/voice-converse-bundled.js");
BENCHMARK_CAPTURE(bare_decode, voice_converse_bundled_js, "/voice-converse-bundled.js");

// Keeps each run's CPU time per iteration (steadier than wall time on a
// shared machine) so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Only plain iteration runs are kept, not aggregates; a later run with the same name
      // overwrites an earlier one.
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        nanoseconds_[run.benchmark_name()] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double time(const std::string& name) const {
    const auto it = nanoseconds_.find(name);
    // A missing name yields 0, which makes main skip that file's ratio.
    return it == nanoseconds_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nbundle: %s\n", BENCH_STAGED_PAGES ? "staged shell page"
                                                   : "unit-test fixtures (no staged shell page)");
  std::printf("bundle size: %zu bytes compressed for %zu bytes of content (%zu files)\n",
              BENCH_BUNDLE().compressed_size(), BENCH_BUNDLE().content_size(),
              BENCH_BUNDLE().entries().size());
  for (const char* file : {"index_html", "voice_converse_bundled_js"}) {
    const double request = reporter.time(std::string("full_request/") + file);
    const double decode = reporter.time(std::string("bare_decode/") + file);
    // Printed only when both runs were recorded; e.g. 3000 ns against 1500 ns gives a ratio of
    // 2.00x.
    if (request > 0 && decode > 0) {
      std::printf("%-26s request %8.0f ns  bare decode %8.0f ns (CPU)  ratio %.2fx\n", file,
                  request, decode, request / decode);
    }
  }
  benchmark::Shutdown();
  return 0;
}
