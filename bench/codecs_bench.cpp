// Figures for the codecs every screen and file goes through: the six-byte
// real both ways, the fields' fixed and signed formatting, the number parser,
// the listing's fixed-point text and the parameter memory's 17-character real.
// Each iteration handles one value from a table of 1,024, so that the figures
// average over lengths and magnitudes instead of one lucky case.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/params.h"
#include "screenio/screenio.h"

namespace {

constexpr std::size_t TableSize = 1024;

// Catalogue-like values: degrees to 4 decimals in -360..360, a tenth of them
// small yearly changes (|x| < 0.1), some whole numbers.
const std::vector<double>& Degrees() {
  static const std::vector<double> v = [] {
    std::vector<double> out;
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < TableSize; ++i) {
      seed = seed * 1664525u + 1013904223u;
      double x = static_cast<double>(seed % 7200001) / 10000.0 - 360.0;
      if (i % 10 == 3) x /= 4000.0;
      if (i % 17 == 5) x = static_cast<double>(static_cast<int>(x));
      out.push_back(x);
    }
    return out;
  }();
  return v;
}

// Values across the six-byte real's range: 10^-30 to 10^30, both signs.
const std::vector<double>& WideValues() {
  static const std::vector<double> v = [] {
    std::vector<double> out;
    std::uint32_t seed = 777;
    for (std::size_t i = 0; i < TableSize; ++i) {
      seed = seed * 1664525u + 1013904223u;
      double mantissa = 1.0 + static_cast<double>(seed % 1000000) / 1000000.0;
      int exponent = static_cast<int>(seed >> 20) % 61 - 30;
      double x = mantissa;
      for (int k = 0; k < (exponent < 0 ? -exponent : exponent); ++k)
        x = exponent < 0 ? x / 10 : x * 10;
      out.push_back(i % 2 ? -x : x);
    }
    return out;
  }();
  return v;
}

void BM_Real6ToDouble(benchmark::State& state) {
  std::vector<formats::Real6> reals;
  for (double x : WideValues()) reals.push_back(formats::DoubleToReal6(x).Value());
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(formats::Real6ToDouble(reals[i]));
    i = (i + 1) % TableSize;
  }
}
BENCHMARK(BM_Real6ToDouble);

void BM_DoubleToReal6(benchmark::State& state) {
  const std::vector<double>& v = WideValues();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(formats::DoubleToReal6(v[i]));
    i = (i + 1) % TableSize;
  }
}
BENCHMARK(BM_DoubleToReal6);

// The text of a "360.0000" field.
void BM_FormatFixedWidth(benchmark::State& state) {
  const std::vector<double>& v = Degrees();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(screenio::FormatFixedWidth(v[i], 8, 4));
    i = (i + 1) % TableSize;
  }
}
BENCHMARK(BM_FormatFixedWidth);

// The text of a "+90.0000" field.
void BM_FormatSignedWidth(benchmark::State& state) {
  const std::vector<double>& v = Degrees();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(screenio::FormatSignedWidth(v[i] / 4, 8, 4));
    i = (i + 1) % TableSize;
  }
}
BENCHMARK(BM_FormatSignedWidth);

// Field texts as the user leaves them: signed, padded, whole numbers.
void BM_ParseNumber(benchmark::State& state) {
  std::vector<std::string> texts;
  for (double x : Degrees()) texts.push_back(screenio::FormatSignedWidth(x / 4, 8, 4).Value());
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(screenio::ParseNumber(texts[i]));
    i = (i + 1) % TableSize;
  }
}
BENCHMARK(BM_ParseNumber);

// One number of a listing line.
void BM_RealFixedText(benchmark::State& state) {
  const std::vector<double>& v = Degrees();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(formats::RealFixedText(v[i], 8, 4));
    i = (i + 1) % TableSize;
  }
}
BENCHMARK(BM_RealFixedText);

// One real of the parameter memory.
void BM_RealText17(benchmark::State& state) {
  const std::vector<double>& v = WideValues();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(formats::RealText17(v[i]));
    i = (i + 1) % TableSize;
  }
}
BENCHMARK(BM_RealText17);

}  // namespace

BENCHMARK_MAIN();
