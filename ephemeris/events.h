// The events of a day seen from a place: a body's crossings of an altitude
// (rising, setting, twilight), its meridian passages, and the Moon's age and
// phase. The body's places come as a track: GHA, Dec, horizontal parallax
// and semi-diameter sampled at even steps, interpolated between them.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "ephemeris/ephemeris.h"

namespace ephemeris {

struct TrackSample {
  double gha = 0, dec = 0;  // degrees
  double hp = 0, sd = 0;    // degrees
};

// Samples at start + (first + i) * step seconds, i = 0, 1, ...; At(s) for
// s seconds from start, between From() and To() (one step in from either
// end, for the four-point interpolation).
class Track {
 public:
  Track(const Instant& start, double stepSeconds, int first, std::vector<TrackSample> samples);
  // Four-point Lagrange interpolation, GHA through its continuous form.
  TrackSample At(double seconds) const;
  // GHA without its turns taken out: increasing, degrees.
  double ContinuousGha(double seconds) const;
  const Instant& Start() const { return start_; }
  double From() const { return (first_ + 1) * step_; }
  double To() const { return (first_ + static_cast<int>(gha_.size()) - 2) * step_; }

 private:
  double Interpolate(const std::vector<double>& y, double seconds) const;
  Instant start_;
  double step_;
  int first_;
  std::vector<double> gha_, dec_, hp_, sd_;  // gha_ continuous
};

// The altitude, degrees, that counts for an event at a sample: the
// geocentric altitude of the centre, or the topocentric one (seen from
// sea level on the WGS84 ellipsoid, from its hp) when `topocentric`. East
// longitude, geodetic latitude.
double AltitudeAt(const TrackSample& s, double lat, double lon, bool topocentric);

// A track's samples every `step` seconds over [from, to], made once for
// every latitude searched.
class Scan {
 public:
  Scan(const Track& track, double from, double to, double step);
  const Track& Of() const { return track_; }
  const std::vector<double>& Times() const { return times_; }
  const std::vector<TrackSample>& Samples() const { return samples_; }

 private:
  const Track& track_;
  std::vector<double> times_;
  std::vector<TrackSample> samples_;
};

// The two searches that the times of events rest on, over seconds (or any
// one variable), f a function of it.
//
// Bisection: where f, of sign fa at a and of the other sign at b, changes
// sign (f >= 0 counts as above), to within `tolerance`: the middle of the
// last interval.
template <class F>
double Bisection(const F& f, double a, double fa, double b, double tolerance) {
  while (b - a > tolerance) {
    double m = (a + b) / 2, fm = f(m);
    if ((fm >= 0) == (fa >= 0)) {
      a = m;
      fa = fm;
    } else {
      b = m;
    }
  }
  return (a + b) / 2;
}
// Golden-section search (Kiefer 1953): the minimum of f within [a, b],
// where f has one and no other extreme, to within `tolerance`: the middle
// of the last interval. Each step keeps the part that holds the lesser of
// two inner points and reuses the other.
template <class F>
double GoldenSectionMinimum(const F& f, double a, double b, double tolerance) {
  constexpr double G = 0.6180339887498949;  // the golden section, (√5 - 1) / 2
  double x1 = b - G * (b - a), x2 = a + G * (b - a), f1 = f(x1), f2 = f(x2);
  while (b - a > tolerance) {
    if (f1 < f2) {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = b - G * (b - a);
      f1 = f(x1);
    } else {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + G * (b - a);
      f2 = f(x2);
    }
  }
  return (a + b) / 2;
}

// The crossings of an altitude within the scan's span.
struct Crossings {
  std::optional<double> rise, set;          // the first upward and the first downward, seconds
  std::optional<double> lastRise, lastSet;  // the last ones
  bool alwaysAbove = false, alwaysBelow = false;  // no crossing at all: where the body stayed
  // At the start or the end of the span, the declination alone keeps the
  // body above the altitude (its lower culmination above it), or below (its
  // upper culmination below it).
  bool circumpolarAbove = false, circumpolarBelow = false;
};
// `horizon` gives the altitude to cross at a sample, degrees (the Moon's
// depends on its parallax and semi-diameter). Between two samples of the
// scan an extremum is looked for, so that a graze between them is not
// missed; each crossing is then bisected to a tenth of a second.
Crossings CrossingsOf(const Scan& scan, double lat, double lon, bool topocentric,
                      const std::function<double(const TrackSample&)>& horizon);

// Where the body stands, in degrees above the altitude `horizon` gives, at
// its first culmination after `t` seconds (its last before, when
// `before`): the lower one (LHA 180) when `lower`, else the upper one;
// beyond the track's ends, its place there at that culmination. What decides
// whether a body that rose (set) in the day had set (risen) at all since its
// last turn, or does before its next.
double AtCulmination(const Track& track, double lat, double lon, bool topocentric,
                     const std::function<double(const TrackSample&)>& horizon, double t, bool lower,
                     bool before);

// The first meridian passage within [from, to), seconds: upper (LHA 0) or
// lower (LHA 180), at east longitude lon.
std::optional<double> MeridianPassage(const Track& track, double lon, bool lower, double from,
                                      double to);

// The Moon at an instant: its age, days since the last new Moon (the
// geocentric apparent ecliptic longitudes of the Sun and the Moon equal),
// and the fraction of its disc lit by the Sun, seen from the Earth's centre.
struct MoonPhase {
  double age = 0;
  double illuminated = 0;
};
MoonPhase MoonPhaseAt(const Instant& t);

}  // namespace ephemeris
