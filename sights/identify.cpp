#include "sights/identify.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "sights/reduce.h"
#include "stars/names.h"
#include "units/units.h"

namespace sights {

std::vector<SkyBody> BodiesInTheSky(const Instant& t, const Position& p, const BodyTable& table,
                                    const std::vector<stars::ReferenceStar>& reference) {
  std::vector<Body> bodies;
  for (const NamedBody& b : table.Stars()) bodies.push_back(b.body);
  for (const stars::ReferenceStar& s : reference) {
    if (!s.magnitude || *s.magnitude > IdentifyMagnitude) continue;
    bool known = false;
    for (const NamedBody& b : table.Stars())
      known = known || b.body.star == &s || stars::FoldName(b.body.name) == stars::FoldName(s.name);
    if (known) continue;
    Body b;
    b.kind = BodyKind::Star;
    b.name = s.name;
    b.star = &s;
    bodies.push_back(b);
  }
  for (const NamedBody& b : BodyTable::Others()) bodies.push_back(b.body);
  SkyAt sky(t);
  std::vector<SkyBody> out;
  for (const Body& b : bodies) {
    Horizontal h = TopocentricHorizontal(sky.Of(b), p.lat, p.lon);
    if (h.altitude < -10) continue;
    out.push_back({b.name, b.kind, h.altitude, h.azimuth});
  }
  return out;
}

Identification Identify(const std::vector<SkyBody>& sky, double altitude, double zn,
                        double altitudeTolerance, double azimuthTolerance) {
  Identification id;
  for (const SkyBody& b : sky) {
    double dh = altitude - b.hc;
    double dz = Wrap180(zn - b.zn);
    if (std::fabs(dh) > altitudeTolerance || std::fabs(dz) > azimuthTolerance) continue;
    // The distance in units of the tolerances (this system's own score).
    id.candidates.push_back({b, std::hypot(dh / altitudeTolerance, dz / azimuthTolerance)});
  }
  std::stable_sort(id.candidates.begin(), id.candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  id.ambiguous = id.candidates.size() >= 2;
  return id;
}

std::optional<Instant> ParseInstant(std::string_view text, double dut1) {
  std::string s(text);
  if (!s.empty() && (s.back() == 'Z' || s.back() == 'z')) s.pop_back();
  std::size_t cut = s.find_first_of("T ");
  if (cut == std::string::npos) return std::nullopt;
  std::string date = s.substr(0, cut), time = s.substr(cut + 1);
  while (!time.empty() && time.front() == ' ') time.erase(0, 1);
  int y, m, d, h, mi, sec;
  if (!units::ParseDate(date, y, m, d) || !ParseTime(time, h, mi, sec)) return std::nullopt;
  return InstantOf(y, m, d, h, mi, sec, dut1);
}

console::Result<std::vector<Named>, InputError> NameUnknownBodies(
    SightsFile& file, const BodyTable& table, const std::vector<stars::ReferenceStar>& reference,
    double altitudeTolerance, double azimuthTolerance) {
  std::vector<Named> named;
  const Position start = *file.position;
  const Instant first = file.sights.front().time;
  for (RawSight& s : file.sights) {
    if (s.body != "?") continue;
    if (!s.zv)
      return InputError{s.line, "corps « ? » sans azimut : la ligne doit finir par « Zv ZN »"};
    Position at = Run(start, file.course, file.speed, SecondsBetween(first, s.time));
    // The altitude as the sky gives it: index, dip and refraction off
    // (reduce.cpp's formulas), degrees.
    double ha = s.hs + (-file.index - Dip(file.eye)) / 60.0;
    double h = ha - Refraction(ha, file.temperature, file.pressure) / 60.0;
    Identification id = Identify(BodiesInTheSky(s.time, at, table, reference), h, *s.zv,
                                 altitudeTolerance, azimuthTolerance);
    if (id.candidates.empty())
      return InputError{s.line,
                        fmt::format("corps « ? » non identifié : aucun astre à moins de {:g}° en "
                                    "hauteur et {:g}° en azimut",
                                    altitudeTolerance, azimuthTolerance)};
    s.body = id.candidates.front().body.name;
    Named n{s.line, s.body, {}};
    for (std::size_t k = 1; k < id.candidates.size(); ++k)
      n.others.push_back(id.candidates[k].body.name);
    named.push_back(n);
  }
  return named;
}

}  // namespace sights
