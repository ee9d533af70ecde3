// starcat update on a catalogue of 32,767 records (the sample's 61 over and
// over), the whole run: reading, matching, the places of date, the
// replacement of the file on disk.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/sample_catalogue.h"
#include "starcat/starcat.h"

namespace {

namespace fs = std::filesystem;

void BM_StarcatUpdate32767(benchmark::State& state) {
  const std::string bytes = bench::SampleCatalogue(32767);
  if (bytes.empty()) {
    state.SkipWithError("no sample catalogue");
    return;
  }
  fs::path dir = bench::ScratchDirectory("starcat_bench");
  fs::path cat = dir / "STARS.SXT";
  std::vector<std::string> args = {"starcat", "update", "--date", "2025-06-01", cat.string()};
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(cat, std::ios::binary) << bytes;
    std::ostringstream out, err;
    starcat::Output io{out, err, true};
    state.ResumeTiming();
    if (starcat::Run(args, io) != 0) state.SkipWithError("update failed");
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_StarcatUpdate32767)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
