#include "ephemeris/events.h"

#include <erfa.h>

#include <algorithm>
#include <cmath>

#include "units/units.h"

namespace ephemeris {

namespace {
using units::Deg;
using units::Rad;
}  // namespace

Track::Track(const Instant& start, double stepSeconds, int first, std::vector<TrackSample> samples)
    : start_(start), step_(stepSeconds), first_(first) {
  double turns = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    double g = samples[i].gha + turns;
    // The GHA of every body grows by less than a turn a step.
    if (i > 0 && g < gha_.back()) {
      turns += 360.0;
      g += 360.0;
    }
    gha_.push_back(g);
    dec_.push_back(samples[i].dec);
    hp_.push_back(samples[i].hp);
    sd_.push_back(samples[i].sd);
  }
}

// Lagrange's four-point formula (Meeus, Astronomical Algorithms, ch. 3) at
// u in [0, 1] between y[i] and y[i + 1], the samples a step apart; the
// result in the samples' unit.
double Track::Interpolate(const std::vector<double>& y, double seconds) const {
  const int n = static_cast<int>(y.size());
  double x = seconds / step_ - first_;
  int i = std::clamp(static_cast<int>(std::floor(x)), 1, n - 3);
  double u = x - i;
  double y0 = y[i - 1], y1 = y[i], y2 = y[i + 1], y3 = y[i + 2];
  return -u * (u - 1) * (u - 2) / 6 * y0 + (u + 1) * (u - 1) * (u - 2) / 2 * y1 -
         (u + 1) * u * (u - 2) / 2 * y2 + (u + 1) * u * (u - 1) / 6 * y3;
}

TrackSample Track::At(double seconds) const {
  TrackSample s;
  s.gha = Wrap360(Interpolate(gha_, seconds));
  s.dec = Interpolate(dec_, seconds);
  s.hp = Interpolate(hp_, seconds);
  s.sd = Interpolate(sd_, seconds);
  return s;
}

double Track::ContinuousGha(double seconds) const { return Interpolate(gha_, seconds); }

namespace {

// An observer at sea level on the WGS84 ellipsoid: what the altitudes at
// its place need, made once. rho is its distance from the centre in
// equatorial radii, at the geocentric latitude phi', which lies tilt =
// phi - phi' south of the vertical in the meridian (Meeus, Astronomical
// Algorithms, ch. 11: tan u = (1 - f) tan φ, ρ sin φ' = (1 - f) sin u,
// ρ cos φ' = cos u at sea level). Latitude and longitude in degrees.
struct Site {
  double lon, sinPhi, cosPhi, rhoSinTilt, rhoCosTilt;
  Site(double lat, double lon) : lon(lon) {
    constexpr double F = 1.0 / 298.257223563;  // the flattening of WGS84
    double phi = lat * Rad;
    sinPhi = std::sin(phi);
    cosPhi = std::cos(phi);
    double u = std::atan((1 - F) * std::tan(phi));
    double rhoSin = (1 - F) * std::sin(u), rhoCos = std::cos(u);
    double rho = std::hypot(rhoSin, rhoCos), tilt = phi - std::atan2(rhoSin, rhoCos);
    rhoSinTilt = rho * std::sin(tilt);
    rhoCosTilt = rho * std::cos(tilt);
  }
  double Altitude(const TrackSample& s, bool topocentric) const {
    double d = s.dec * Rad, lha = (s.gha + lon) * Rad;
    double sinD = std::sin(d), cosD = std::cos(d), cosLha = std::cos(lha);
    double up = sinPhi * sinD + cosPhi * cosD * cosLha;
    if (!topocentric || s.hp <= 0) return std::asin(std::clamp(up, -1.0, 1.0)) * Deg;
    // The body at r = 1 / sin π equatorial radii (π the equatorial
    // horizontal parallax); east, north and up of the vertical, the
    // observer's place taken from it: the topocentric altitude in degrees.
    double r = 1.0 / std::sin(s.hp * Rad);
    double east = -cosD * std::sin(lha);
    double north = cosPhi * sinD - sinPhi * cosD * cosLha;
    double e = r * east, n = r * north + rhoSinTilt, z = r * up - rhoCosTilt;
    return std::atan2(z, std::hypot(e, n)) * Deg;
  }
};

}  // namespace

double AltitudeAt(const TrackSample& s, double lat, double lon, bool topocentric) {
  return Site(lat, lon).Altitude(s, topocentric);
}

Scan::Scan(const Track& track, double from, double to, double step) : track_(track) {
  for (double t = from;; t += step) {
    if (t >= to) t = to;
    times_.push_back(t);
    samples_.push_back(track.At(t));
    if (t >= to) break;
  }
}

Crossings CrossingsOf(const Scan& scan, double lat, double lon, bool topocentric,
                      const std::function<double(const TrackSample&)>& horizon) {
  const Track& track = scan.Of();
  const Site site(lat, lon);
  auto f = [&](double t) {
    TrackSample s = track.At(t);
    return site.Altitude(s, topocentric) - horizon(s);
  };
  Crossings c;
  auto record = [&](double a, double fa, double b) {
    double t = Bisection(f, a, fa, b, 0.1);
    std::optional<double>& slot = fa < 0 ? c.rise : c.set;
    if (!slot) slot = t;
    (fa < 0 ? c.lastRise : c.lastSet) = t;
  };
  const std::vector<double>& times = scan.Times();
  const std::vector<TrackSample>& samples = scan.Samples();
  std::vector<double> v(times.size());
  for (std::size_t i = 0; i < times.size(); ++i)
    v[i] = site.Altitude(samples[i], topocentric) - horizon(samples[i]);
  bool crossed = false;
  for (std::size_t i = 0; i + 1 < times.size(); ++i) {
    double a = times[i], b = times[i + 1], fa = v[i], fb = v[i + 1];
    if ((fa >= 0) != (fb >= 0)) {
      record(a, fa, b);
      crossed = true;
      continue;
    }
    // No change of sign at the ends: an extremum inside that crosses the
    // altitude makes two crossings. A smooth curve strays from its chord
    // within a step by about an eighth of its second difference: far
    // enough from the altitude at both ends (twice that, and 0.01 degree),
    // there is none. Otherwise the extremum lies where the slope changes
    // sign; golden-section search for it.
    double curve = 0;
    if (i > 0) curve = std::fabs(v[i - 1] - 2 * v[i] + v[i + 1]);
    if (i + 2 < times.size()) curve = std::max(curve, std::fabs(v[i] - 2 * v[i + 1] + v[i + 2]));
    if (std::min(std::fabs(fa), std::fabs(fb)) > curve / 4 + 0.01) continue;
    double m = (a + b) / 2, fm = f(m);
    bool bulge = fa >= 0 ? (fm < fa && fm < fb) : (fm > fa && fm > fb);
    if (!bulge) continue;
    const double sign = fa >= 0 ? 1.0 : -1.0;
    double te = GoldenSectionMinimum([&](double t) { return sign * f(t); }, a, b, 1.0), fe = f(te);
    if ((fe >= 0) == (fa >= 0)) continue;
    record(a, fa, te);
    record(te, fe, b);
    crossed = true;
  }
  if (!crossed) {
    c.alwaysAbove = v.front() >= 0;
    c.alwaysBelow = !c.alwaysAbove;
  }
  for (const TrackSample& end : {samples.front(), samples.back()}) {
    TrackSample lower = end, upper = end;
    lower.gha = Wrap360(180.0 - lon);
    upper.gha = Wrap360(-lon);
    if (site.Altitude(lower, topocentric) - horizon(lower) >= 0) c.circumpolarAbove = true;
    if (site.Altitude(upper, topocentric) - horizon(upper) < 0) c.circumpolarBelow = true;
  }
  return c;
}

std::optional<double> MeridianPassage(const Track& track, double lon, bool lower, double from,
                                      double to) {
  // LHA = GHA + lon: the first turn of the continuous GHA at which
  // GHA + lon (- 180 for the lower passage) is a whole number of turns.
  double offset = lon - (lower ? 180.0 : 0.0);
  double g0 = track.ContinuousGha(from) + offset;
  double target = std::ceil(g0 / 360.0) * 360.0;
  if (track.ContinuousGha(to) + offset < target) return std::nullopt;
  // From below the target at `from` (even where it stands on it) to it.
  double t = Bisection([&](double m) { return track.ContinuousGha(m) + offset - target; }, from,
                       -1.0, to, 0.1);
  if (t >= to) return std::nullopt;
  return t;
}

double AtCulmination(const Track& track, double lat, double lon, bool topocentric,
                     const std::function<double(const TrackSample&)>& horizon, double t, bool lower,
                     bool before) {
  std::optional<double> at;
  if (!before) {
    at = MeridianPassage(track, lon, lower, t, track.To());
    if (!at) at = track.To();
  } else {
    at = track.From();
    for (double from = track.From();;) {
      std::optional<double> p = MeridianPassage(track, lon, lower, from, t);
      if (!p) break;
      at = p;
      from = *p + 60.0;
    }
  }
  TrackSample s = track.At(*at);
  s.gha = Wrap360((lower ? 180.0 : 0.0) - lon);
  return AltitudeAt(s, lat, lon, topocentric) - horizon(s);
}

namespace {

struct SunMoon {
  Place sun, moon;
};

SunMoon SunMoonAt(const Instant& t) {
  Body sun, moon;
  sun.kind = BodyKind::Sun;
  moon.kind = BodyKind::Moon;
  SkyAt sky(t);
  return {sky.Of(sun), sky.Of(moon)};
}

// The ecliptic longitude of date of a direction of the true equator of
// date, degrees; eps the obliquity, radians (a turn about the x axis by
// eps: tan λ = (y cos ε + z sin ε) / x, Meeus, Astronomical Algorithms,
// ch. 13).
double EclipticLongitude(const double v[3], double eps) {
  double y = v[1] * std::cos(eps) + v[2] * std::sin(eps);
  return Wrap360(std::atan2(y, v[0]) * Deg);
}

double Elongation(const Instant& t) {
  SunMoon sm = SunMoonAt(t);
  double eps = eraObl06(t.jd1, t.jd2);  // the mean obliquity, IAU 2006, radians
  return Wrap360(EclipticLongitude(sm.moon.vector, eps) - EclipticLongitude(sm.sun.vector, eps));
}

}  // namespace

MoonPhase MoonPhaseAt(const Instant& t) {
  // Degrees a day: a turn in the mean synodic month, 29.530589 days (Meeus,
  // Astronomical Algorithms, ch. 49).
  constexpr double MeanRate = 360.0 / 29.530589;
  MoonPhase p;
  double e = Elongation(t);
  double age = e / MeanRate;
  // Newton's steps with the mean rate: the true one lies within 10 to 15
  // degrees a day, so that a few steps reach a second.
  for (int i = 0; i < 6; ++i) {
    double residual = Wrap180(Elongation(AddSeconds(t, -age * 86400.0)));
    age += residual / MeanRate;
    if (std::fabs(residual) < 1e-6) break;
  }
  p.age = age;
  SunMoon sm = SunMoonAt(t);
  double rs = sm.sun.distanceAu, rm = sm.moon.distanceAu;
  double us[3], um[3];
  for (int k = 0; k < 3; ++k) {
    us[k] = sm.sun.vector[k] / rs;
    um[k] = sm.moon.vector[k] / rm;
  }
  // The illuminated fraction (Meeus, Astronomical Algorithms, ch. 48): ψ the
  // Moon's geocentric elongation from the Sun, the phase angle from
  // tan i = R sin ψ / (Δ - R cos ψ), R and Δ the Sun's and the Moon's
  // distances (au), and k = (1 + cos i) / 2.
  double psi = std::acos(std::clamp(eraPdp(us, um), -1.0, 1.0));
  double i = std::atan2(rs * std::sin(psi), rm - rs * std::cos(psi));
  p.illuminated = (1 + std::cos(i)) / 2;
  return p;
}

}  // namespace ephemeris
