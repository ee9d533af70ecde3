#include "stars/astro.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <cstring>

#include "units/units.h"

namespace stars {

namespace {

constexpr double DaysPerYear = 365.25;            // the Julian year, days
constexpr double MasToRad = ERFA_DAS2R / 1000.0;  // radians in a milliarcsecond

using units::Deg;
using units::Rad;
// The conversions are ERFA's own doubles: places stay bit for bit ERFA's.
static_assert(Rad == ERFA_DD2R && Deg == ERFA_DR2D);

}  // namespace

bool TtOfUtcDate(int year, int month, int day, TtDate& tt) {
  double u1, u2, a1, a2;
  // Status +1 is a year for which the leap seconds are not known for sure
  // (before 1960, or after the table): the nearest known value is used.
  if (eraDtf2d("UTC", year, month, day, 0, 0, 0.0, &u1, &u2) < 0) return false;
  if (eraUtctai(u1, u2, &a1, &a2) < 0) return false;
  if (eraTaitt(a1, a2, &tt.jd1, &tt.jd2) < 0) return false;
  return true;
}

TtDate TtOfEpoch(double julianEpoch) {
  TtDate tt;
  eraEpj2jd(julianEpoch, &tt.jd1, &tt.jd2);
  return tt;
}

double EpochOfTt(const TtDate& tt) { return eraEpj(tt.jd1, tt.jd2); }

TtDate AddDays(const TtDate& tt, double days) { return {tt.jd1, tt.jd2 + days}; }

PlaceFrame::PlaceFrame(Place place, const TtDate& tt) : place_(place), tt_(tt) {
  std::memset(matrix_, 0, sizeof matrix_);
  std::memset(&astrom_, 0, sizeof astrom_);
  switch (place) {
    case Place::Mean:
      eraPmat06(tt.jd1, tt.jd2, matrix_);
      break;
    case Place::True:
      eraPnm06a(tt.jd1, tt.jd2, matrix_);
      break;
    case Place::Apparent:
      // TDB differs from TT by less than 2 ms: nothing at this precision.
      eraApci13(tt.jd1, tt.jd2, &astrom_, &eo_);
      break;
  }
}

PlaceFrame::PlaceFrame(const TtDate& tt, const double earthPv[2][3], const double earthHelio[3],
                       const double npb[3][3])
    : place_(Place::Apparent), tt_(tt) {
  std::memset(matrix_, 0, sizeof matrix_);
  std::memset(&astrom_, 0, sizeof astrom_);
  // As eraApci13 does, from the given Earth and matrix.
  double rbpn[3][3], pv[2][3], eh[3], x, y;
  std::memcpy(rbpn, npb, sizeof rbpn);
  std::memcpy(pv, earthPv, sizeof pv);
  std::memcpy(eh, earthHelio, sizeof eh);
  eraBpn2xy(rbpn, &x, &y);
  // The CIO locator s turns the intermediate frame about the pole, and the
  // equation of the origins with it: the place from the equinox, which is
  // all that is wanted, is the same whatever s is. Zero spares its series.
  const double s = 0.0;
  eraApci(tt.jd1, tt.jd2, pv, eh, x, y, s, &astrom_);
  eo_ = eraEors(rbpn, s);
}

Sky PlaceFrame::Of(const ReferenceStar& s) const {
  double rc = s.raDeg * Rad, dc = s.decDeg * Rad;
  // ERFA wants the proper motion in RA as dRA/dt, not cos Dec dRA/dt, both
  // in radians a Julian year; the parallax in arcseconds, the radial
  // velocity in km/s, positive receding (eraAtciq, eraPmsafe).
  double cosDec = std::cos(dc);
  double pr = cosDec > 1e-12 ? s.pmRaMasPerYear * MasToRad / cosDec : 0.0;
  double pd = s.pmDecMasPerYear * MasToRad;
  double px = s.parallaxMas / 1000.0;
  double rv = s.radialVelocityKmPerS;
  double ra, dec;
  if (place_ == Place::Apparent) {
    double ri, di;
    eraAtciq(rc, dc, pr, pd, px, rv, &astrom_, &ri, &di);
    // From the celestial intermediate origin to the true equinox of date:
    // RA = CIO-based RA - the equation of the origins (IERS Conventions
    // 2010, ch. 5), radians.
    ra = eraAnp(ri - eo_);
    dec = di;
  } else {
    double r2, d2, pr2, pd2, px2, rv2;
    eraPmsafe(rc, dc, pr, pd, px, rv, ERFA_DJ00, 0.0, tt_.jd1, tt_.jd2, &r2, &d2, &pr2, &pd2, &px2,
              &rv2);
    double p[3], q[3];
    eraS2c(r2, d2, p);
    eraRxp(matrix_, p, q);
    eraC2s(q, &ra, &dec);
    ra = eraAnp(ra);
  }
  return {ra * Deg, dec * Deg};
}

PlaceAndRateFrame::PlaceAndRateFrame(Place place, const TtDate& tt)
    : before_(place, AddDays(tt, -DaysPerYear / 2)),
      at_(place, tt),
      after_(place, AddDays(tt, DaysPerYear / 2)) {}

PlaceAndRate PlaceAndRateFrame::Of(const ReferenceStar& star) const {
  Sky b = before_.Of(star), a = at_.Of(star), c = after_.Of(star);
  PlaceAndRate r;
  r.dec = a.dec;
  r.sha = ShaOfRa(a.ra);
  r.decRate = c.dec - b.dec;
  r.shaRate = WrapDifference(ShaOfRa(c.ra) - ShaOfRa(b.ra));
  return r;
}

double ShaOfRa(double ra) {
  double sha = std::fmod(360.0 - ra, 360.0);
  if (sha < 0) sha += 360.0;
  if (sha >= 360.0) sha = 0.0;
  return sha;
}

double WrapDifference(double d) {
  d = std::fmod(d, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d <= -180.0) d += 360.0;
  return d;
}

double Separation(double ra1, double dec1, double ra2, double dec2) {
  return eraSeps(ra1 * Rad, dec1 * Rad, ra2 * Rad, dec2 * Rad) * Deg;
}

}  // namespace stars
