// The sights-file reader, then the reduction of what it accepts against the
// reference table. What it accepts holds: an estimated position on the
// globe, sights in line order within the text, Hs within 0-90°, every time
// within 24 h of one another; a refusal names a line of the text. The
// reduction gives finite numbers in their ranges, and a fix on the globe
// from sights it did not leave out, or a word on why there is none.
#include <cmath>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_reference.h"
#include "sights/bodies.h"
#include "sights/input.h"
#include "sights/reduce.h"

namespace {

using sxt_fuzz::Reference;
using sxt_fuzz::Show;

bool OnGlobe(const sights::Position& p) {
  return std::isfinite(p.lat) && std::isfinite(p.lon) && std::fabs(p.lat) <= 90 + 1e-9 &&
         p.lon > -180 - 1e-9 && p.lon <= 180 + 1e-9;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy: a read past the end is a read past the allocation.
  std::vector<char> bytes(data, data + size);
  std::string_view text(bytes.data(), bytes.size());
  int lines = 1;
  for (char c : text) lines += c == '\n';
  const auto read = sights::ReadSightsFile(text);
  if (!read) {
    const sights::InputError& error = read.Error();
    SXT_CHECK(error.line >= 0 && error.line <= lines && !error.message.empty(),
              std::to_string(error.line) + " " + Show(text));
    return 0;
  }
  const sights::SightsFile& file = *read;
  SXT_CHECK(file.position && OnGlobe(*file.position), Show(text));
  int last = 0;
  for (const sights::RawSight& s : file.sights) {
    SXT_CHECK(s.line > last && s.line <= lines, Show(text));
    last = s.line;
    SXT_CHECK(s.hs >= 0 && s.hs <= 90 && !s.body.empty(), Show(text));
    for (const sights::RawSight& t : file.sights)
      SXT_CHECK(std::fabs(sights::SecondsBetween(t.time, s.time)) <= 86400, Show(text));
  }
  // A few sights are enough to reach every branch of the reduction.
  if (file.sights.size() > 12) return 0;
  sights::BodyTable table({}, Reference());
  const auto reduced = sights::Reduce(file, table);
  if (!reduced) {
    SXT_CHECK(reduced.Error().line > 0 && reduced.Error().line <= lines, Show(text));
    return 0;
  }
  const sights::Reduction& r = *reduced;
  SXT_CHECK(r.sights.size() == file.sights.size(), Show(text));
  for (const sights::SightResult& s : r.sights) {
    SXT_CHECK(std::isfinite(s.ho) && std::isfinite(s.hc) && std::isfinite(s.intercept) &&
                  s.zn >= 0 && s.zn < 360 && s.gha >= 0 && s.gha < 360 && OnGlobe(s.ap),
              Show(text));
  }
  for (const std::optional<sights::Fix>* f : {&r.fix, &r.fixWithoutOutliers}) {
    if (!*f) continue;
    const sights::Fix& x = **f;
    SXT_CHECK(OnGlobe(x.position) && std::isfinite(x.ellipse.major) &&
                  std::isfinite(x.ellipse.minor) && x.ellipse.major >= x.ellipse.minor &&
                  x.ellipse.direction >= 0 && x.ellipse.direction < 180,
              Show(text));
    SXT_CHECK(std::isfinite(x.ellipse95.major) && x.ellipse95.major >= x.ellipse.major &&
                  (!x.alternative || OnGlobe(*x.alternative)) && x.sights.size() >= 2,
              Show(text));
    // A sight left out is in no fix.
    for (const sights::Rejection& j : r.rejected)
      for (int i : x.sights) SXT_CHECK(i != j.sight, Show(text));
  }
  SXT_CHECK(r.fix || !r.noFix.empty(), Show(text));
  return 0;
}
