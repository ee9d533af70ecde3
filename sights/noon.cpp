#include "sights/noon.h"

#include <cmath>
#include <utility>

#include "sights/reduce.h"
#include "units/units.h"

namespace sights {

namespace {

using units::Rad;

Body TheSun() {
  Body b;
  b.kind = BodyKind::Sun;
  b.name = "Sun";
  return b;
}

// The Sun's local hour angle at the moving ship, degrees in (-180, 180].
double HourAngle(const Position& at, const Instant& atTime, double course, double knots,
                 const Instant& t) {
  Position p = Run(at, course, knots, SecondsBetween(atTime, t));
  return Wrap180(PlaceOf(TheSun(), t).gha + p.lon);
}

// A sights file holding `sights` of `file` alone, its position run to the
// first of them.
SightsFile Part(const SightsFile& file, const std::vector<RawSight>& sights) {
  SightsFile part = file;
  part.sights = sights;
  part.noonWindow.reset();
  part.position = Run(*file.position, file.course, file.speed,
                      SecondsBetween(file.sights.front().time, sights.front().time));
  return part;
}

// The fitted latitude of the track at `fixTime` with its longitude held:
// Gauss-Newton on the exact altitudes along the track, one unknown (this
// system's own). The altitude's derivative by the latitude is cos Zn, so
// that each step is Σ cos Zn (Ho - Hc) / Σ cos² Zn, degrees.
double LatitudeHeld(const std::vector<SightResult>& run, const std::vector<bool>& use,
                    const Position& start, const Instant& fixTime, double course, double knots) {
  Position p = start;
  for (int it = 0; it < 20; ++it) {
    double num = 0, den = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      if (!use[i]) continue;
      Position at = Run(p, course, knots, SecondsBetween(fixTime, run[i].time));
      Horizontal h = GeocentricHorizontal(run[i].gha, run[i].dec, at.lat, at.lon);
      double c = std::cos(h.azimuth * Rad);  // d(altitude)/d(latitude)
      num += c * (run[i].ho - h.altitude);
      den += c * c;
    }
    if (den <= 0) break;
    double step = num / den;
    p.lat = std::fmax(-89.9, std::fmin(89.9, p.lat + step));
    if (std::fabs(step) < 1e-7) break;
  }
  return p.lat;
}

}  // namespace

MeridianPassage MeridianPassageOf(const Position& at, const Instant& atTime, double course,
                                  double knots, const Instant& guess) {
  Instant t = guess;
  for (int it = 0; it < 12; ++it) {
    double h0 = HourAngle(at, atTime, course, knots, t);
    double h1 = HourAngle(at, atTime, course, knots, AddSeconds(t, 60));
    // Newton's steps on the hour angle, degrees a second, about 1/240 (15°
    // an hour).
    double rate = Wrap180(h1 - h0) / 60.0;
    if (rate <= 0) rate = 1 / 240.0;
    double dt = -h0 / rate;
    t = AddSeconds(t, dt);
    if (std::fabs(dt) < 0.01) break;
  }
  MeridianPassage m;
  m.time = t;
  m.position = Run(at, course, knots, SecondsBetween(atTime, t));
  Place sun = PlaceOf(TheSun(), t);
  m.dec = sun.dec;
  m.altitude = GeocentricHorizontal(sun.gha, sun.dec, m.position.lat, m.position.lon).altitude;
  return m;
}

Instant LocalNoonGuess(const Position& at, int year, int month, int day, double dut1) {
  Instant noon = *InstantOf(year, month, day, 12, 0, 0, dut1);
  return AddSeconds(noon, -at.lon / 15.0 * 3600.0);  // 15° of longitude an hour
}

console::Result<NoonResult, InputError> ReduceNoonRun(SightsFile& file, const BodyTable& table) {
  NoonResult out;
  out.line = file.noonLine;
  const double window = file.noonWindow.value_or(30.0) * 60.0;  // seconds
  const Position start = *file.position;
  const Instant first = file.sights.front().time;
  // The passage predicted on the estimated track, near the Sun sight with
  // the smallest hour angle.
  std::optional<Instant> nearest;
  double best = 1e9;
  for (const RawSight& s : file.sights) {
    std::optional<NamedBody> nb = table.Find(s.body);
    if (!nb || nb->body.kind != BodyKind::Sun) continue;
    double h = std::fabs(HourAngle(start, first, file.course, file.speed, s.time));
    if (h < best) {
      best = h;
      nearest = s.time;
    }
  }
  if (nearest) nearest = MeridianPassageOf(start, first, file.course, file.speed, *nearest).time;
  std::vector<RawSight> run, rest;
  std::size_t firstOfRun = file.sights.size();
  for (std::size_t i = 0; i < file.sights.size(); ++i) {
    const RawSight& s = file.sights[i];
    std::optional<NamedBody> nb = table.Find(s.body);
    bool inRun = nearest && nb && nb->body.kind == BodyKind::Sun &&
                 std::fabs(SecondsBetween(*nearest, s.time)) <= window;
    if (inRun) {
      if (run.empty()) firstOfRun = rest.size();
      run.push_back(s);
      out.lines.push_back(s.line);
    } else {
      rest.push_back(s);
    }
  }
  if (run.empty())
    return InputError{file.noonLine, "méridienne : aucune visée du Soleil à moins de " +
                                         std::to_string(std::lround(window / 60)) +
                                         " min du passage au méridien estimé"};

  // The run reduced alone, its fix at the predicted passage: the least
  // squares over the run's lines along the track is the fit of the run to
  // the altitude curve, latitude and longitude of the track its unknowns.
  SightsFile part = Part(file, run);
  part.fix = *nearest;
  console::Result<Reduction, InputError> reduced = Reduce(part, table);
  if (!reduced) return std::move(reduced).Error();
  const Reduction& r = *reduced;
  std::vector<bool> use(run.size(), true);
  for (const Rejection& j : r.rejected) {
    use[j.sight] = false;
    out.rejected.push_back(j.sight);
  }
  Position fitted = Run(*part.position, file.course, file.speed,
                        SecondsBetween(run.front().time, *nearest));  // estimated, at fix
  const Position estimated = fitted;
  bool longitudeFixed = false;
  if (r.fix) {
    out.outliers = r.fix->outliers;
    for (int k : out.outliers) use[k] = false;
    const Fix& f = r.fixWithoutOutliers ? *r.fixWithoutOutliers : *r.fix;
    // The longitude is the run's when its lines lie on both sides of the
    // meridian and fix it to 3′ (1σ) or better.
    bool before = false, after = false;
    for (std::size_t i = 0; i < run.size(); ++i) {
      if (!use[i]) continue;
      double lha = Wrap180(r.sights[i].lha);
      before = before || lha < -0.25;
      after = after || lha > 0.25;
    }
    double sigmaLon = std::sqrt(std::fmax(0.0, f.covariance[1][1])) /
                      std::fmax(1e-6, std::cos(f.position.lat * Rad));
    if (f.sights.size() >= 3 && f.sigma && before && after && sigmaLon <= 3.0 && f.converged) {
      fitted = f.position;
      longitudeFixed = true;
    }
  }
  if (!longitudeFixed)
    fitted.lat = LatitudeHeld(r.sights, use, estimated, *nearest, file.course, file.speed);
  out.exMeridian = !longitudeFixed;
  MeridianPassage m = MeridianPassageOf(fitted, *nearest, file.course, file.speed, *nearest);
  out.time = m.time;
  out.latitude = m.position.lat;
  if (longitudeFixed) out.longitude = m.position.lon;
  out.dec = m.dec;
  out.altitude = m.altitude;

  // The noon line: the Sun's lower limb at the passage, its sextant
  // altitude found by the reduction itself (a few rounds of the
  // corrections), so that its Ho is the meridian altitude at the noon
  // latitude.
  RawSight noon;
  noon.line = file.noonLine;
  noon.time = m.time;
  noon.body = "Sun";
  noon.limb = Limb::Lower;
  noon.hs = m.altitude;
  for (int it = 0; it < 6; ++it) {
    console::Result<Reduction, InputError> one = Reduce(Part(file, {noon}), table);
    if (!one) return std::move(one).Error();
    double d = m.altitude - one->sights.front().ho;
    noon.hs += d;
    if (std::fabs(d) < 1e-9) break;
  }
  rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(firstOfRun), noon);
  file.position = Run(start, file.course, file.speed, SecondsBetween(first, rest.front().time));
  file.sights = rest;
  return out;
}

}  // namespace sights
