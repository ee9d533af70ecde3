#include "ephemeris/ephemeris.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "ephemeris/swiss.h"
#include "stars/astro.h"
#include "units/units.h"

namespace ephemeris {

namespace {

constexpr double SunRadiusKm = 696000.0;                    // the Sun's radius, km
constexpr double MoonRadiusKm = 1737.4;                     // the Moon's mean radius, km (IAU)
constexpr double EarthRadiusKm = 6378.137;                  // the equatorial radius of WGS84, km
constexpr double AuKm = ERFA_DAU / 1000.0;                  // the astronomical unit, km
constexpr double LightDaysPerAu = ERFA_AULT / ERFA_DAYSEC;  // light time for 1 au, days

using units::Deg;
using units::Rad;

}  // namespace

// What changes slowly with the instant: the bias-precession-nutation
// matrix (IAU 2000B: within a milliarcsecond of the full series), the
// equation of the equinoxes, the Earth's barycentric motion and the Sun's
// place from the ephemeris' files, the stars' apparent places. A frame takes
// them from the last one made while its instant is within SlowSpan of that
// one's: in a minute the matrix turns by 0.0001", the stars' aberration by
// less, and the Earth and the Sun, carried on by their velocities, are off
// by some ten metres. A file of sights a second apart makes them once a
// minute, not once a sight.
struct Slow {
  static constexpr double SlowSpan = 60.0 / 86400.0;  // days
  double tt1, tt2;
  double npb[3][3];
  double ee;  // the equation of the equinoxes, radians
  bool earthKnown = false;
  double earth[6], sun[6];  // at tt1 + tt2
  std::optional<stars::PlaceFrame> starFrame;
  // The reference stars' apparent places, once each: a catalogue may hold
  // a star many times.
  std::unordered_map<const stars::ReferenceStar*, stars::Sky> starPlaces;

  Slow(double t1, double t2) : tt1(t1), tt2(t2) {
    // The nutation once, for the matrix and the equation of the equinoxes.
    double dpsi, deps, epsa, rb[3][3], rp[3][3], rbp[3][3], rn[3][3];
    eraPn00b(tt1, tt2, &dpsi, &deps, &epsa, rb, rp, rbp, rn, npb);
    ee = eraEe00(tt1, tt2, epsa, dpsi);
  }
  void NeedEarth() {
    if (earthKnown) return;
    swiss::Calc(tt1 + tt2, swiss::Target::EarthBarycentric, earth);
    swiss::Calc(tt1 + tt2, swiss::Target::Sun, sun);
    earthKnown = true;
  }
  static std::shared_ptr<Slow> For(const Scales& s) {
    thread_local std::shared_ptr<Slow> last;
    if (!last || std::fabs((s.tt1 - last->tt1) + (s.tt2 - last->tt2)) > SlowSpan)
      last = std::make_shared<Slow>(s.tt1, s.tt2);
    return last;
  }
};

// One instant: its time scales and sidereal time, and the slow part.
struct SkyAt::Frame {
  Scales scales;
  std::shared_ptr<Slow> slow;
  double dt;  // days from the slow part's instant
  double npb[3][3];
  double gast;  // radians
  // The Earth's barycentric position and velocity (au, au a day) and the
  // Sun's astrometric place (au, ICRS axes) at this instant.
  bool earthKnown = false;
  double earth[6];
  double sun[6];
  eraASTROM astrom;  // geocentric: the Earth's velocity and the Sun's distance

  explicit Frame(const Instant& t) : scales(ScalesOf(t)), slow(Slow::For(scales)) {
    dt = (scales.tt1 - slow->tt1) + (scales.tt2 - slow->tt2);
    std::memcpy(npb, slow->npb, sizeof npb);
    // GAST = GMST (IAU 2000, eraGmst00) + the equation of the equinoxes
    // (IAU 2000, eraEe00), radians.
    gast = eraAnp(eraGmst00(scales.ut1a, scales.ut1b, scales.tt1, scales.tt2) + slow->ee);
  }
  double Tt() const { return scales.tt1 + scales.tt2; }
  void NeedEarth() {
    if (earthKnown) return;
    slow->NeedEarth();
    for (int k = 0; k < 6; ++k) {
      earth[k] = slow->earth[k] + (k < 3 ? dt * slow->earth[k + 3] : 0.0);
      sun[k] = slow->sun[k] + (k < 3 ? dt * slow->sun[k + 3] : 0.0);
    }
    double ebpv[2][3] = {{earth[0], earth[1], earth[2]}, {earth[3], earth[4], earth[5]}};
    double ehp[3] = {-sun[0], -sun[1], -sun[2]};
    eraApcg(scales.tt1, scales.tt2, ebpv, ehp, &astrom);
    earthKnown = true;
  }
};

namespace {

using Frame = SkyAt::Frame;

// A geocentric direction of the GCRS (natural, light time included) to the
// apparent place of date: annual aberration (eraAb, relativistic, from the
// Earth's barycentric velocity in units of c), then the NPB matrix; unit
// vectors.
void ApparentOfDate(Frame& f, double natural[3], double out[3]) {
  f.NeedEarth();
  double proper[3];
  eraAb(natural, f.astrom.v, f.astrom.em, f.astrom.bm1, proper);
  eraRxp(f.npb, proper, out);
}

// A place from its direction of date and distance: right ascension and
// declination (eraC2s), the Greenwich hour angle GHA = GAST - RA, degrees;
// the equatorial horizontal parallax, sin π = a / Δ with a the Earth's
// equatorial radius and Δ the distance (Meeus, Astronomical Algorithms,
// ch. 40), degrees.
void Fill(Frame& f, double ofDate[3], double distanceAu, Place& p) {
  double ra, dec;
  eraC2s(ofDate, &ra, &dec);
  p.ra = Wrap360(ra * Deg);
  p.dec = dec * Deg;
  p.gast = Wrap360(f.gast * Deg);
  p.gha = Wrap360(p.gast - p.ra);
  p.distanceAu = distanceAu;
  for (int k = 0; k < 3; ++k) p.vector[k] = ofDate[k] * (distanceAu > 0 ? distanceAu : 1.0);
  if (distanceAu > 0) p.horizontalParallax = std::asin(EarthRadiusKm / (distanceAu * AuKm)) * Deg;
}

// The semi-diameters here and for the Moon: sin s = radius / distance, the
// distance from the Earth's centre (the topocentric one is below), degrees.
void SunPlace(Frame& f, Place& p) {
  f.NeedEarth();
  double r = eraPm(f.sun), u[3], d[3];
  eraSxp(1.0 / r, f.sun, u);
  ApparentOfDate(f, u, d);
  Fill(f, d, r, p);
  p.semiDiameter = std::asin(SunRadiusKm / (r * AuKm)) * Deg;
}

// The Moon moves with the Earth: its light time, taken with its geocentric
// motion, leaves no annual aberration to apply. The light time τ in days
// is its distance (au) × ERFA_AULT / 86400, and the place that of t - τ to
// first order, p - τ v (au, au a day).
void MoonPlace(Frame& f, Place& p) {
  double pv[6];
  swiss::Calc(f.Tt(), swiss::Target::Moon, pv);
  double tau = eraPm(pv) * LightDaysPerAu;
  double geo[3];
  for (int k = 0; k < 3; ++k) geo[k] = pv[k] - tau * pv[3 + k];
  double r = eraPm(geo), u[3], d[3];
  eraSxp(1.0 / r, geo, u);
  eraRxp(f.npb, u, d);
  Fill(f, d, r, p);
  p.semiDiameter = std::asin(MoonRadiusKm / (r * AuKm)) * Deg;
}

// The phase angle at the planet, degrees, from its distances to the Sun (r)
// and the Earth (delta) and the Earth's to the Sun (R), au, by the law of
// cosines: cos i = (r² + Δ² - R²) / (2 r Δ) (Meeus, Astronomical Algorithms,
// ch. 41).
double PhaseAngle(double r, double delta, double R) {
  double c = (r * r + delta * delta - R * R) / (2 * r * delta);
  return std::acos(std::fmax(-1.0, std::fmin(1.0, c))) * Deg;
}

// Saturn's ring: the Earth's elevation above the ring plane (B) and the
// difference of the Saturnicentric longitudes of the Sun and the Earth in
// that plane (dU), degrees, as Meeus, Astronomical Algorithms, ch. 45
// defines them; here from the planet's geocentric and heliocentric
// directions in the GCRS and the ring's pole, which is Saturn's north pole
// of rotation at J2000 (IAU Working Group on Cartographic Coordinates and
// Rotational Elements: RA 40.589°, Dec 83.537°), a vector computation of
// this system's own.
void RingAngles(double geo[3], double helio[3], double& b, double& du) {
  double pole[3];
  eraS2c(40.589 * Rad, 83.537 * Rad, pole);  // the ring's pole, ICRS
  double toEarth[3], toSun[3];
  eraSxp(-1.0, geo, toEarth);
  eraSxp(-1.0, helio, toSun);
  eraPn(toEarth, &b, toEarth);
  eraPn(toSun, &b, toSun);
  b = std::asin(eraPdp(pole, toEarth)) * Deg;
  double e[3], s[3], pe[3], ps[3];
  eraSxp(eraPdp(pole, toEarth), pole, pe);
  eraSxp(eraPdp(pole, toSun), pole, ps);
  eraPmp(toEarth, pe, e);
  eraPmp(toSun, ps, s);
  du = eraSepp(e, s) * Deg;
}

swiss::Target TargetOf(Planet planet) {
  switch (planet) {
    case Planet::Venus:
      return swiss::Target::Venus;
    case Planet::Mars:
      return swiss::Target::Mars;
    case Planet::Jupiter:
      return swiss::Target::Jupiter;
    case Planet::Saturn:
      return swiss::Target::Saturn;
  }
  return swiss::Target::Venus;
}

void PlanetPlace(Frame& f, Planet planet, Place& p) {
  f.NeedEarth();
  double pv[6];
  swiss::Calc(f.Tt(), TargetOf(planet), pv);
  // The astrometric place, light time included.
  const double delta = eraPm(pv);
  double u[3], d[3], geo[3] = {pv[0], pv[1], pv[2]}, helio[3], earthSun[3];
  eraSxp(1.0 / delta, geo, u);
  ApparentOfDate(f, u, d);
  Fill(f, d, delta, p);
  // The Earth's heliocentric place from the Sun's geocentric one.
  eraSxp(-1.0, f.sun, earthSun);
  eraPpp(geo, earthSun, helio);
  const double r = eraPm(helio);
  // Magnitudes by the Astronomical Almanac's formulas as Meeus, Astronomical
  // Algorithms, ch. 41 gives them (from 1984): V = V(1,0) + 5 log10(r Δ)
  // + the phase terms, r and Δ in au, i the phase angle in degrees; for
  // Saturn the ring's B and dU in degrees.
  double i = PhaseAngle(r, delta, eraPm(earthSun));
  double m5 = 5 * std::log10(r * delta);
  switch (planet) {
    case Planet::Venus:
      p.magnitude = -4.40 + m5 + 0.0009 * i + 0.000239 * i * i - 0.00000065 * i * i * i;
      break;
    case Planet::Mars:
      p.magnitude = -1.52 + m5 + 0.016 * i;
      break;
    case Planet::Jupiter:
      p.magnitude = -9.40 + m5 + 0.005 * i;
      break;
    case Planet::Saturn: {
      double b, du;
      RingAngles(geo, helio, b, du);
      double sb = std::sin(std::fabs(b) * Rad);
      p.magnitude = -8.88 + m5 + 0.044 * du - 2.60 * sb + 1.25 * sb * sb;
      break;
    }
  }
}

}  // namespace

double Wrap360(double a) {
  a = std::fmod(a, 360.0);
  if (a < 0) a += 360.0;
  if (a >= 360.0) a = 0.0;
  return a;
}

double Wrap180(double a) {
  a = Wrap360(a);
  return a > 180.0 ? a - 360.0 : a;
}

console::StatusOf<console::Message> EphemerisAvailable() { return swiss::Available(); }

SkyAt::SkyAt(const Instant& t) : frame_(std::make_unique<Frame>(t)) {}
SkyAt::~SkyAt() = default;

Place PlaceOf(const Body& body, const Instant& t) { return SkyAt(t).Of(body); }

Place SkyAt::Of(const Body& body) const {
  Frame& f = *frame_;
  Place p;
  switch (body.kind) {
    case BodyKind::Sun:
      SunPlace(f, p);
      break;
    case BodyKind::Moon:
      MoonPlace(f, p);
      break;
    case BodyKind::Planet:
      PlanetPlace(f, body.planet, p);
      break;
    case BodyKind::Star: {
      double ra, dec;
      if (body.star) {
        Slow& slow = *f.slow;
        auto [it, fresh] = slow.starPlaces.try_emplace(body.star);
        if (fresh) {
          if (!slow.starFrame) {
            slow.NeedEarth();
            double pv[2][3] = {{slow.earth[0], slow.earth[1], slow.earth[2]},
                               {slow.earth[3], slow.earth[4], slow.earth[5]}};
            double eh[3] = {-slow.sun[0], -slow.sun[1], -slow.sun[2]};
            slow.starFrame.emplace(stars::TtDate{slow.tt1, slow.tt2}, pv, eh, slow.npb);
          }
          it->second = slow.starFrame->Of(*body.star);
        }
        ra = it->second.ra;
        dec = it->second.dec;
      } else {
        const StoredPlace& s = body.stored;
        double years = s.epoch != 0 ? eraEpj(f.scales.tt1, f.scales.tt2) - s.epoch : 0.0;
        ra = Wrap360(360.0 - (s.sha + s.shaRate * years));
        dec = s.dec + s.decRate * years;
      }
      double v[3];
      eraS2c(ra * Rad, dec * Rad, v);
      Fill(f, v, 0, p);
      break;
    }
  }
  return p;
}

// The altitude and azimuth of an hour angle and declination (Meeus,
// Astronomical Algorithms, ch. 13, the azimuth counted here from north
// through east): sin h = sin φ sin δ + cos φ cos δ cos LHA, tan Z =
// -cos δ sin LHA / (cos φ sin δ - sin φ cos δ cos LHA), LHA = GHA + east
// longitude; all in degrees.
Horizontal GeocentricHorizontal(double gha, double dec, double lat, double lon) {
  double lha = (gha + lon) * Rad, d = dec * Rad, phi = lat * Rad;
  double sinH = std::sin(phi) * std::sin(d) + std::cos(phi) * std::cos(d) * std::cos(lha);
  double h = std::asin(std::fmax(-1.0, std::fmin(1.0, sinH)));
  double y = -std::cos(d) * std::sin(lha);
  double x = std::cos(phi) * std::sin(d) - std::sin(phi) * std::cos(d) * std::cos(lha);
  return {h * Deg, Wrap360(std::atan2(y, x) * Deg)};
}

// The body seen from the sea-level point of WGS84 (eraGd2gc, metres): the
// observer's vector turned by GAST into the true equator of date, in au,
// taken from the body's geocentric vector.
Horizontal TopocentricHorizontal(const Place& place, double lat, double lon) {
  if (place.distanceAu <= 0) return GeocentricHorizontal(place.gha, place.dec, lat, lon);
  double xyz[3];
  eraGd2gc(ERFA_WGS84, lon * Rad, lat * Rad, 0.0, xyz);
  // The observer in the true equator of date: the Earth turned by GAST.
  double g = place.gast * Rad;
  double obs[3] = {(xyz[0] * std::cos(g) - xyz[1] * std::sin(g)) / ERFA_DAU,
                   (xyz[0] * std::sin(g) + xyz[1] * std::cos(g)) / ERFA_DAU, xyz[2] / ERFA_DAU};
  double body[3] = {place.vector[0], place.vector[1], place.vector[2]}, topo[3];
  eraPmp(body, obs, topo);
  double ra, dec;
  eraC2s(topo, &ra, &dec);
  return GeocentricHorizontal(Wrap360(place.gast - ra * Deg), dec * Deg, lat, lon);
}

}  // namespace ephemeris

namespace ephemeris {

namespace {

// A body seen from sea level on WGS84 at `altitude` in `azimuth` (degrees)
// at its place's distance: its position from the Earth's centre in the
// observer's frame (east, north, up along the normal), au, and its distance
// from the observer, au. The geometry, a line of sight meeting the sphere
// of the body's distance, is this system's own.
void FromCentre(const Place& place, double altitude, double azimuth, double lat, double lon,
                double b[3], double& distance) {
  double xyz[3];
  eraGd2gc(ERFA_WGS84, lon * Rad, lat * Rad, 0.0, xyz);
  const double phi = lat * Rad, lam = lon * Rad;
  double up[3] = {std::cos(phi) * std::cos(lam), std::cos(phi) * std::sin(lam), std::sin(phi)};
  double north[3] = {-std::sin(phi) * std::cos(lam), -std::sin(phi) * std::sin(lam), std::cos(phi)};
  double o[3];  // the observer from the Earth's centre: no eastward part
  o[0] = 0;
  o[1] = eraPdp(xyz, north) / ERFA_DAU;
  o[2] = eraPdp(xyz, up) / ERFA_DAU;
  const double h = altitude * Rad, z = azimuth * Rad;
  double u[3] = {std::cos(h) * std::sin(z), std::cos(h) * std::cos(z), std::sin(h)};
  // Along the line of sight at the body's distance R from the centre:
  // |o + d u| = R.
  const double ou = eraPdp(o, u), oo = eraPdp(o, o), R = place.distanceAu;
  distance = -ou + std::sqrt(std::fmax(0.0, ou * ou - oo + R * R));
  for (int k = 0; k < 3; ++k) b[k] = o[k] + distance * u[k];
}

}  // namespace

double GeocentricAltitude(const Place& place, double altitude, double azimuth, double lat,
                          double lon) {
  if (place.distanceAu <= 0) return altitude;
  double b[3], d;
  FromCentre(place, altitude, azimuth, lat, lon, b, d);
  return std::asin(std::fmax(-1.0, std::fmin(1.0, b[2] / eraPm(b)))) * Deg;
}

// The semi-diameter from the observer, sin s' = sin s × Δ / Δ', the
// geocentric and topocentric distances: degrees.
double TopocentricSemiDiameter(const Place& place, double altitude, double azimuth, double lat,
                               double lon) {
  if (place.distanceAu <= 0) return place.semiDiameter;
  double b[3], d;
  FromCentre(place, altitude, azimuth, lat, lon, b, d);
  return std::asin(std::sin(place.semiDiameter * Rad) * place.distanceAu / d) * Deg;
}

}  // namespace ephemeris
