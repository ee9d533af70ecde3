// What the navigator's day adds to the files: the noon run and the "?"
// bodies of a sights file, then its reduction; and the compass file with its
// deviation curve. The same text goes to both readers. A refusal names a
// line of the text (0 for the file as a whole); what is accepted gives finite
// numbers in their ranges: the noon latitude on the globe, its outliers
// within its run, the curve's coefficients and residuals one per bearing.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_reference.h"
#include "sights/bodies.h"
#include "sights/compass.h"
#include "sights/input.h"
#include "sights/reduce.h"
#include "sights/reports.h"

namespace {

using sxt_fuzz::Reference;
using sxt_fuzz::Show;

void SightsFileOf(std::string_view text, int lines) {
  auto read = sights::ReadSightsFile(text);
  if (!read) return;
  sights::SightsFile file = std::move(read).Value();
  if (file.sights.size() > 12) return;
  sights::BodyTable table({}, Reference());
  const auto prepared = sights::PrepareDay(file, table, Reference());
  if (!prepared) {
    const sights::InputError& error = prepared.Error();
    SXT_CHECK(error.line > 0 && error.line <= lines && !error.message.empty(),
              std::to_string(error.line) + " " + Show(text));
    return;
  }
  const sights::DayOfFile& day = *prepared;
  for (const sights::RawSight& s : file.sights) SXT_CHECK(s.body != "?", Show(text));
  if (day.noon) {
    const sights::NoonResult& n = *day.noon;
    SXT_CHECK(std::isfinite(n.latitude) && std::fabs(n.latitude) <= 90 && !n.lines.empty(),
              Show(text));
    SXT_CHECK(!n.longitude || (std::isfinite(*n.longitude) && std::fabs(*n.longitude) <= 180),
              Show(text));
    for (int k : n.outliers) SXT_CHECK(k >= 0 && k < static_cast<int>(n.lines.size()), Show(text));
  }
  const auto reduced = sights::Reduce(file, table);
  if (!reduced) {
    SXT_CHECK(reduced.Error().line > 0 && reduced.Error().line <= lines, Show(text));
    return;
  }
  const sights::Reduction& r = *reduced;
  for (const sights::SightResult& s : r.sights)
    SXT_CHECK(std::isfinite(s.ho) && std::isfinite(s.intercept), Show(text));
}

void CompassFileOf(std::string_view text, int lines) {
  const auto read = sights::ReadCompassFile(text);
  if (!read) {
    const sights::InputError& error = read.Error();
    SXT_CHECK(error.line >= 0 && error.line <= lines && !error.message.empty(), Show(text));
    return;
  }
  const sights::CompassFile& file = *read;
  SXT_CHECK(file.position && file.variation && !file.bearings.empty(), Show(text));
  if (file.bearings.size() > 30) return;
  for (const sights::CompassBearing& b : file.bearings)
    SXT_CHECK(
        b.bearing >= 0 && b.bearing < 360 && b.heading >= 0 && b.heading < 360 && !b.body.empty(),
        Show(text));
  sights::BodyTable table({}, Reference());
  const auto deviation = sights::DeviationOf(file, table);
  if (!deviation) {
    SXT_CHECK(deviation.Error().line >= 0 && deviation.Error().line <= lines, Show(text));
    return;
  }
  const sights::DeviationResult& r = *deviation;
  const sights::DeviationCurve& k = r.curve;
  SXT_CHECK(std::isfinite(k.A) && std::isfinite(k.B) && std::isfinite(k.C) && std::isfinite(k.D) &&
                std::isfinite(k.E) && r.residuals.size() == file.bearings.size(),
            Show(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy: a read past the end is a read past the allocation.
  std::vector<char> bytes(data, data + size);
  std::string_view text(bytes.data(), bytes.size());
  int lines = 1;
  for (char c : text) lines += c == '\n';
  SightsFileOf(text, lines);
  CompassFileOf(text, lines);
  return 0;
}
