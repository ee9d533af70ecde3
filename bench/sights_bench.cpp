// sights: the plan at evening twilight over a catalogue of 32,768 records
// (the sample's 61 over and over), and the reduction of 1,000 sights to a
// fix with its outlier search; each the whole run of the command, file
// reading and JSON included.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/sample_catalogue.h"
#include "ephemeris/ephemeris.h"
#include "sights/bodies.h"
#include "sights/sights.h"
#include "units/units.h"

namespace {

namespace fs = std::filesystem;

void BM_SightsPlan32768(benchmark::State& state) {
  const std::string bytes = bench::SampleCatalogue(32768);
  if (bytes.empty()) {
    state.SkipWithError("no sample catalogue");
    return;
  }
  fs::path dir = bench::ScratchDirectory("sights_bench");
  fs::path cat = dir / "STARS.SXT";
  std::ofstream(cat, std::ios::binary) << bytes;
  std::vector<std::string> args = {"sights",     "plan",        "--position", "47.5 -5.2", "--date",
                                   "2026-12-25", "--catalogue", cat.string(), "--json"};
  for (auto _ : state) {
    std::ostringstream out, err;
    if (sights::Run(args, out, err) != 0) state.SkipWithError("plan failed");
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_SightsPlan32768)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// `count` star sights `step` seconds apart from a ship at 12 knots on 225°,
// their Hs made from the places at a position 5' from the estimated one
// (with a little noise), as a sights file. (The 100,000 sights of
// bench/run.sh come from bench/make_sights.py.)
std::string SightsText(int count, double step) {
  const std::vector<stars::ReferenceStar> ref =
      stars::ParseReference(stars::BuiltInReferenceText()).Value();
  sights::BodyTable table({}, ref);
  const char* names[] = {"Capella", "Altair", "Markab", "Vega", "Hamal", "Deneb", "Mirfak"};
  std::string text = "position 47.5 -5.2\nroute 225\nvitesse 12\npression 0\n";
  sights::Instant t0 = *sights::InstantOf(2026, 12, 25, 16, 0, 0, 0);
  for (int i = 0; i < count; ++i) {
    // Whole seconds, as a sights file has them.
    sights::Instant t = sights::AddSeconds(t0, std::floor(step * i));
    double d = 12.0 * std::floor(step * i) / 3600.0;  // nm run on 225°
    double lat = 47.55 - d * std::sqrt(0.5) / 60.0;
    double lon = -5.25 - d * std::sqrt(0.5) / (60.0 * std::cos(lat * units::Rad));
    // The first of the stars from the i-th on that stands 10° to 80° high.
    const char* name = names[i % 7];
    double hc = 0;
    for (int k = 0; k < 7; ++k) {
      name = names[(i + k) % 7];
      sights::Place p = sights::PlaceOf(table.Find(name)->body, t);
      hc = sights::GeocentricHorizontal(p.gha, p.dec, lat, lon).altitude;
      if (hc > 10 && hc < 80) break;
    }
    int y, mo, da, h, mi, s;
    sights::Calendar(t, y, mo, da, h, mi, s);
    text += fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {} {:.6f}\n", y, mo, da, h, mi, s,
                        name, hc + ((i * 37) % 11 - 5) * 0.02);
  }
  return text;
}

// 1,000 star sights ten seconds apart.
void BM_SightsReduce1000(benchmark::State& state) {
  std::string text = SightsText(1000, 10.0);
  fs::path dir = bench::ScratchDirectory("sights_bench");
  fs::path file = dir / "sights.txt";
  std::ofstream(file) << text;
  std::vector<std::string> args = {"sights", "reduce", file.string(), "--json"};
  for (auto _ : state) {
    std::ostringstream out, err;
    if (sights::Run(args, out, err) != 0)
      state.SkipWithError(("reduce failed: " + err.str()).c_str());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_SightsReduce1000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
