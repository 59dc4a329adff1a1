// The permission check on the program's real table: a local call, a remote
// call that is admitted and one that is refused, beside a bare std::map
// lookup of the same key as the floor.
#include <benchmark/benchmark.h>

#include <deskshell/grant_table.hpp>
#include <map>
#include <string>

#include "zorva_grants.hpp"

namespace {

const deskshell::GrantTable& table() {
  static const deskshell::GrantTable t = std::move(zorva::build_grant_table("zorva.dev").value());
  return t;
}

void check(benchmark::State& state, const char* url, bool local) {
  const deskshell::CallSource source{url, "main", "main"};
  const auto& t = table();
  for (auto _ : state) {
    auto decision = t.check("window.inner_size", source, local);
    benchmark::DoNotOptimize(decision);
  }
}

// Alternates between two URLs so that every check parses its URL afresh
// (the engine remembers the last URL parsed on a thread).
void check_fresh(benchmark::State& state, const char* a, const char* b) {
  const deskshell::CallSource sources[] = {{a, "main", "main"}, {b, "main", "main"}};
  const auto& t = table();
  std::size_t i = 0;
  for (auto _ : state) {
    auto decision = t.check("window.inner_size", sources[i ^= 1], false);
    benchmark::DoNotOptimize(decision);
  }
}

void BM_MapLookup(benchmark::State& state) {
  std::map<std::string, int, std::less<>> map;
  for (const auto& [name, grants] : table().allowed) map.emplace(name, int(grants.size()));
  for (auto _ : state) {
    auto it = map.find(std::string_view("window.inner_size"));
    benchmark::DoNotOptimize(it);
  }
}

void BM_CheckLocal(benchmark::State& state) {
  check(state, "zorva://localhost/", true);
}
void BM_CheckRemoteAdmitted(benchmark::State& state) {
  check(state, "https://app.zorva.dev/workspace/editor?file=main.cpp#L10", false);
}
void BM_CheckRemoteRefused(benchmark::State& state) {
  check(state, "https://evil.example/zorva.dev/", false);
}

void BM_CheckRemoteAdmittedFresh(benchmark::State& state) {
  check_fresh(state, "https://app.zorva.dev/workspace/editor?file=main.cpp#L10",
              "https://app.zorva.dev/workspace/editor?file=main.cpp#L11");
}
void BM_CheckRemoteRefusedFresh(benchmark::State& state) {
  check_fresh(state, "https://evil.example/zorva.dev/", "https://evil.example/zorva.dev/?");
}

}  // namespace

BENCHMARK(BM_MapLookup);
BENCHMARK(BM_CheckLocal);
BENCHMARK(BM_CheckRemoteAdmitted);
BENCHMARK(BM_CheckRemoteRefused);
BENCHMARK(BM_CheckRemoteAdmittedFresh);
BENCHMARK(BM_CheckRemoteRefusedFresh);
BENCHMARK_MAIN();
