#include "sights/drawing.h"

#include <algorithm>
#include <cmath>

#include "units/units.h"

namespace sights {

namespace {

// "YYYY-MM-DD" and "HH:MM:SS", to the nearest second.
void Split(const Instant& t, std::string& date, std::string& time) {
  const std::string iso = IsoText(t);  // "YYYY-MM-DDTHH:MM:SSZ"
  date = iso.substr(0, 10);
  time = iso.substr(11, 8);
}

std::string Clock(const std::optional<Instant>& t) {
  if (!t) return "—";
  std::string date, time;
  Split(*t, date, time);
  return time.substr(0, 5);
}

pictures::Position P(const Position& p) { return {p.lat, p.lon}; }

pictures::SheetFix FixOf(const Fix& f) {
  pictures::SheetFix s;
  s.at = P(f.position);
  s.hasEllipse = std::isfinite(f.ellipse.major) && std::isfinite(f.ellipse.minor);
  s.major = f.ellipse.major;
  s.minor = f.ellipse.minor;
  s.direction = f.ellipse.direction;
  s.sigma = f.sigma ? *f.sigma : NAN;
  if (f.ellipse.major > 0 && std::isfinite(f.ellipse95.major))
    s.scale95 = f.ellipse95.major / f.ellipse.major;
  return s;
}

// The Moon's phase at an instant and a place, from the ephemeris' geocentric
// places of the Sun and the Moon: the lit fraction k = (1 + cos i) / 2, with
// i the phase angle at the Moon between the Sun and the Earth (Meeus,
// Astronomical Algorithms, 48.1-48.3); and the direction toward the Sun at
// the Moon on the observer's sky, from the direction to the zenith toward
// increasing azimuth (the bearing on the sphere of altitude and azimuth:
// Meeus's 48.5 for the bright limb's position angle, written in altitude
// and azimuth instead of declination and right ascension), degrees.
void MoonPhase(const Instant& t, const Position& p, double& lit, double& brightLimb) {
  SkyAt sky(t);
  Place sun, moon;
  for (const NamedBody& b : BodyTable::Others()) {
    if (b.body.kind == BodyKind::Sun) sun = sky.Of(b.body);
    if (b.body.kind == BodyKind::Moon) moon = sky.Of(b.body);
  }
  double toSun[3], toEarth[3], dot = 0, a = 0, e = 0;
  for (int i = 0; i < 3; ++i) {
    toSun[i] = sun.vector[i] - moon.vector[i];
    toEarth[i] = -moon.vector[i];
    dot += toSun[i] * toEarth[i];
    a += toSun[i] * toSun[i];
    e += toEarth[i] * toEarth[i];
  }
  lit = (1 + dot / std::sqrt(a * e)) / 2;
  using units::Deg;
  using units::Rad;
  Horizontal hs = TopocentricHorizontal(sun, p.lat, p.lon);
  Horizontal hm = TopocentricHorizontal(moon, p.lat, p.lon);
  double dz = (hs.azimuth - hm.azimuth) * Rad, h1 = hm.altitude * Rad, h2 = hs.altitude * Rad;
  brightLimb =
      std::atan2(std::sin(dz) * std::cos(h2),
                 std::cos(h1) * std::sin(h2) - std::sin(h1) * std::cos(h2) * std::cos(dz)) *
      Deg;
}

}  // namespace

pictures::SheetInput SheetOf(const SightsFile& file, const Reduction& r) {
  pictures::SheetInput in;
  std::string date;
  Split(r.fixTime, in.date, in.fixTime);
  in.ep = file.position      ? P(*file.position)
          : r.sights.empty() ? pictures::Position{}
                             : P(r.sights.front().ap);
  in.course = file.course;
  in.speed = file.speed;
  // The sights left out of the fix are not drawn: their lines lie far off
  // (an intercept of degrees), and would set the scale.
  std::vector<bool> left(r.sights.size(), false);
  for (const Rejection& j : r.rejected) left[j.sight] = true;
  for (std::size_t i = 0; i < r.sights.size(); ++i) {
    if (left[i]) continue;
    const SightResult& s = r.sights[i];
    pictures::SheetSight t;
    t.line = s.line;
    t.body = s.body;
    Split(s.time, date, t.time);
    // The assumed position is the estimated one run to the sight's time.
    t.ap = t.dr = P(s.ap);
    t.zn = s.zn;
    t.intercept = s.intercept;
    t.carry = file.speed * SecondsBetween(s.time, r.fixTime) / 3600.0;
    t.outlier = r.fix && std::find(r.fix->outliers.begin(), r.fix->outliers.end(),
                                   static_cast<int>(i)) != r.fix->outliers.end();
    in.sights.push_back(t);
  }
  if (r.fix) {
    in.hasFix = true;
    in.fix = FixOf(*r.fix);
  }
  if (r.fixWithoutOutliers) {
    in.hasFixWithoutOutliers = true;
    in.fixWithoutOutliers = FixOf(*r.fixWithoutOutliers);
  }
  return in;
}

pictures::SkyInput SkyOf(const Plan& plan, const Twilight& tw, double minAlt, double maxAlt) {
  pictures::SkyInput in;
  std::string date, time;
  Split(plan.time, date, time);
  in.time = date + " " + time + " TU";
  in.position = P(plan.position);
  // A twilight that does not happen that day (the polar day or night): "aucun".
  auto span = [](const std::optional<Instant>& a, const std::optional<Instant>& b) {
    return !a && !b ? std::string("aucun") : Clock(a) + "-" + Clock(b);
  };
  std::string dusk = span(tw.civilDusk, tw.nauticalDusk);
  in.twilight = {{"crépuscule du matin", span(tw.nauticalDawn, tw.civilDawn)},
                 {"du soir", dusk == "aucun" ? dusk : dusk + " TU"}};
  for (const PlannedBody& b : plan.bodies) {
    pictures::SkyBody s;
    s.name = FrenchName(b.name);
    s.key = b.name;
    s.kind = b.kind == BodyKind::Sun      ? pictures::BodyKind::Sun
             : b.kind == BodyKind::Moon   ? pictures::BodyKind::Moon
             : b.kind == BodyKind::Planet ? pictures::BodyKind::Planet
                                          : pictures::BodyKind::Star;
    s.magnitude = b.magnitude ? *b.magnitude : NAN;
    s.hc = b.hc;
    s.zn = b.zn;
    if (b.kind == BodyKind::Moon) MoonPhase(plan.time, plan.position, s.litFraction, s.brightLimb);
    in.bodies.push_back(s);
  }
  for (const StarSet& set : plan.sets)
    if (set.bodies.size() == 3) {
      for (int i : set.bodies) in.bestSet.push_back(plan.bodies[i].name);
      break;
    }
  in.minHc = minAlt;
  in.maxHc = maxAlt;
  return in;
}

}  // namespace sights
