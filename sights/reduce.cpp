// The sight reduction: each sight's altitude corrected, its body's place
// computed, the intercept and the azimuth; the run, the distance, Polaris.
#include "sights/reduce.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <unordered_map>

#include "sights/quantiles.h"
#include "sights/reduce_internal.h"
#include "stars/names.h"

namespace sights {

using namespace detail;

// Dip of the sea horizon (the Nautical Almanac's formula): the eye's height
// in metres, the result in minutes of arc, D = 1.76 √h (refraction over the
// sea included).
double Dip(double metres) { return 1.76 * std::sqrt(metres); }

// Refraction (Bennett 1982, the form the Nautical Almanac prints): h the
// apparent altitude in degrees, R0 = 0.0167° / tan(h + 7.32 / (h + 4.32)) at
// 10 °C and 1010 hPa, scaled by f = 0.28 P / T, P the pressure in
// hectopascals and T the temperature in kelvin (°C + 273.15; 0.28 is 283/1010
// to two figures, so that f is about 1 at 10 °C and 1010 hPa); the result in
// minutes of arc.
constexpr double ZeroCelsius = 273.15;  // kelvin
double Refraction(double h, double celsius, double hectopascals) {
  double r0 = 0.0167 / std::tan((h + 7.32 / (h + 4.32)) * Rad);  // degrees
  return r0 * 60.0 * 0.28 * hectopascals / (celsius + ZeroCelsius);
}

// The rhumb line, as a ship on a steady course sails it (Mercator sailing on
// the sphere of the nautical mile, as Bowditch's sailings give it): the
// latitude changes by d cos C, the longitude by d sin C over the ratio of
// the change of latitude to that of the meridional parts ln tan(45° + φ/2)
// (cos latitude where the course is east or west). d in nautical miles is
// knots × seconds / 3600; C the course, degrees true; positions in degrees.
// A run that would reach a pole goes over it along the meridian, as before
// (mid-latitude sailing for that run).
Position Run(const Position& from, double course, double knots, double seconds) {
  if (knots == 0 || seconds == 0) return from;
  const double d = knots * seconds / 3600.0;  // nm
  const double dlat = d * std::cos(course * Rad) / 60.0;
  const double lat2 = from.lat + dlat;
  if (std::fabs(lat2) >= 89.999 || std::fabs(from.lat) >= 89.999) {
    double mid = std::fmax(-89.999, std::fmin(89.999, from.lat + dlat / 2));
    double dlon = d * std::sin(course * Rad) / (60.0 * std::cos(mid * Rad));
    return OverThePole(lat2, from.lon + dlon);
  }
  auto parts = [](double lat) { return std::log(std::tan(Pi / 4 + lat * Rad / 2)); };
  const double dpsi = parts(lat2) - parts(from.lat);
  const double q = std::fabs(dpsi) > 1e-12 ? dlat * Rad / dpsi : std::cos(from.lat * Rad);
  const double dlon = d * std::sin(course * Rad) / 60.0 / q;
  return {lat2, Wrap180(from.lon + dlon)};
}

double PolarisLatitude(double ho, double dec, double lha, double near) {
  // sin Ho = sin φ sin δ + cos φ cos δ cos LHA = R sin(φ + θ), with
  // R = √(sin² δ + cos² δ cos² LHA) and θ = atan2(cos δ cos LHA, sin δ): the
  // altitude formula solved for the latitude (this system's own), degrees.
  double a = std::sin(dec * Rad), b = std::cos(dec * Rad) * std::cos(lha * Rad);
  double r = std::hypot(a, b), theta = std::atan2(b, a);
  double x = std::asin(std::fmax(-1.0, std::fmin(1.0, std::sin(ho * Rad) / r)));
  double best = 1e9;
  for (double phi : {x - theta, Pi - x - theta, x - theta - 2 * Pi, Pi - x - theta - 2 * Pi,
                     x - theta + 2 * Pi}) {
    double d = phi * Deg;
    if (d < -90 || d > 90) continue;
    if (std::fabs(d - near) < std::fabs(best - near)) best = d;
  }
  return best;
}

// The haversine formula: hav θ = hav Δφ + cos φ1 cos φ2 hav Δλ; θ in
// minutes of arc is the distance in nautical miles.
double DistanceNm(const Position& a, const Position& b) {
  double dlat = (b.lat - a.lat) * Rad, dlon = (b.lon - a.lon) * Rad;
  double h = std::sin(dlat / 2) * std::sin(dlat / 2) + std::cos(a.lat * Rad) *
                                                           std::cos(b.lat * Rad) *
                                                           std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2 * std::asin(std::fmin(1.0, std::sqrt(h))) * Deg * 60.0;
}

console::Result<Reduction, InputError> Reduce(const SightsFile& file, const BodyTable& table) {
  Reduction out;
  const Instant first = file.sights.front().time;
  out.fixTime = file.fix ? *file.fix : file.sights.back().time;
  const Course course{file.course, file.speed};
  const Position start = *file.position;  // at the first sight's time
  std::vector<Observation> obs;
  obs.reserve(file.sights.size());
  out.sights.reserve(file.sights.size());
  out.track.reserve(file.sights.size() + 1);
  out.carried.reserve(file.sights.size());
  std::unique_ptr<SkyAt> sky;
  Instant skyTime;
  std::vector<int> usedIndex;
  // The bodies by the names written, each looked up once: a long file names
  // a few bodies many times.
  std::unordered_map<std::string, std::optional<NamedBody>> named;
  for (const RawSight& raw : file.sights) {
    auto at = named.find(raw.body);
    if (at == named.end()) at = named.emplace(raw.body, table.Find(raw.body)).first;
    const std::optional<NamedBody>& nb = at->second;
    if (!nb) return InputError{raw.line, "corps inconnu : « " + raw.body + " »"};
    const Body& body = nb->body;
    bool hasLimb = body.kind == BodyKind::Sun || body.kind == BodyKind::Moon;
    if (hasLimb && raw.limb == Limb::None)
      return InputError{raw.line, "bord manquant pour " + body.name + " (LL ou UL, inf ou sup)"};
    if (!hasLimb && raw.limb != Limb::None)
      return InputError{raw.line,
                        "un bord ne se donne que pour le Soleil et la Lune : " + body.name};
    // Sights at one instant (a round taken to the second, a file of many)
    // share the frame of that instant.
    if (!sky || raw.time.jd1 != skyTime.jd1 || raw.time.jd2 != skyTime.jd2 ||
        raw.time.dut1 != skyTime.dut1) {
      sky = std::make_unique<SkyAt>(raw.time);
      skyTime = raw.time;
    }
    Place place = sky->Of(body);
    SightResult s;
    s.line = raw.line;
    s.time = raw.time;
    s.body = body.name;
    s.kind = body.kind;
    s.limb = raw.limb;
    s.hs = raw.hs;
    s.polaris = body.star && stars::FoldName(body.star->name) == "polaris";
    s.index = -file.index;
    s.dip = -Dip(file.eye);
    double ha = raw.hs + (s.index + s.dip) / 60.0;
    s.refraction = -Refraction(ha, file.temperature, file.pressure);
    double h = ha + s.refraction / 60.0;
    s.gha = place.gha;
    s.dec = place.dec;
    s.ap = Run(start, course.course, course.speed, SecondsBetween(first, raw.time));
    s.lha = Wrap360(s.gha + s.ap.lon);
    Horizontal hz = GeocentricHorizontal(s.gha, s.dec, s.ap.lat, s.ap.lon);
    // The semi-diameter as seen from the assumed position (the Moon's larger
    // by its nearness), and the parallax on WGS84 there: the horizontal
    // parallax of its latitude, the zenith through its normal, for the
    // centre seen in the line's azimuth.
    bool parallax = body.kind == BodyKind::Sun || body.kind == BodyKind::Moon ||
                    (body.kind == BodyKind::Planet &&
                     (body.planet == Planet::Venus || body.planet == Planet::Mars));
    if (hasLimb)
      s.semiDiameter = (raw.limb == Limb::Lower ? 60.0 : -60.0) *
                       TopocentricSemiDiameter(place, h, hz.azimuth, s.ap.lat, s.ap.lon);
    double centre = h + s.semiDiameter / 60.0;
    if (parallax)
      s.parallax =
          60.0 * (GeocentricAltitude(place, centre, hz.azimuth, s.ap.lat, s.ap.lon) - centre);
    s.ho = h + (s.semiDiameter + s.parallax) / 60.0;
    // Past the zenith the centre stands on the other side of it: its
    // altitude is 180 degrees less, and the circle of position is the same.
    if (s.ho > 90) s.ho = 180 - s.ho;
    s.hc = hz.altitude;
    s.zn = hz.azimuth;
    s.intercept = (s.ho - s.hc) * 60.0;
    // Impossible sights: the commonest causes are a zone time taken for
    // UTC and a body taken for another.
    const char* cause = " : l'heure est-elle bien en TU, l'astre est-il le bon ?";
    const int index = static_cast<int>(out.sights.size());
    if (s.hc < -1.0) {
      out.rejected.push_back(
          {index,
           fmt::format("astre à {:.1f}° sous l'horizon à la position estimée{}", -s.hc, cause)});
    } else if (std::fabs(s.intercept) > 120.0) {
      out.rejected.push_back({index, fmt::format("intercept de {:.0f} M, plus de 2°{}",
                                                 std::fabs(s.intercept), cause)});
    } else {
      obs.push_back({s.gha, s.dec, s.ho, SecondsBetween(out.fixTime, raw.time)});
      usedIndex.push_back(index);
    }
    out.sights.push_back(s);
    out.track.push_back({raw.time, s.ap});
  }
  const double toFix = SecondsBetween(first, out.fixTime);
  const Position dr = Run(start, course.course, course.speed, toFix);
  out.track.push_back({out.fixTime, dr});
  for (std::size_t i = 0; i < out.sights.size(); ++i) {
    const SightResult& s = out.sights[i];
    out.carried.push_back(
        {static_cast<int>(i),
         Run(s.ap, course.course, course.speed, SecondsBetween(s.time, out.fixTime)), s.zn,
         s.intercept});
  }
  // How far from the dead-reckoning position a fix may lie: the run from the
  // estimated position (its error grows with it) and 200 nm.
  double span = 0;
  for (const SightResult& s : out.sights)
    span = std::fmax(span, std::fabs(SecondsBetween(s.time, out.fixTime)));
  span = std::fmax(span, std::fabs(toFix));
  const double reach = course.speed * span / 3600.0 + 200.0;
  std::optional<double> sigma;
  if (file.sigma) sigma = *file.sigma;
  Fixes fixes = FixOf(obs, usedIndex, course, dr, out.fixTime, sigma, reach);
  if (fixes.fix && DistanceNm(fixes.fix->position, dr) > reach) {
    out.noFix = fmt::format(
        "point refusé : à {:.0f} M de la position estimée courue, plus que les {:.0f} M "
        "que la route permet ; les heures sont-elles en TU ?",
        DistanceNm(fixes.fix->position, dr), reach);
    fixes = Fixes();
  }
  out.fix = fixes.fix;
  out.fixWithoutOutliers = fixes.withoutOutliers;
  if (out.fixWithoutOutliers && DistanceNm(out.fixWithoutOutliers->position, dr) > reach)
    out.fixWithoutOutliers.reset();
  for (const Rejection& j : out.rejected)
    out.warnings.push_back("ligne " + std::to_string(out.sights[j.sight].line) +
                           " écartée : " + j.reason);
  if (out.fix) {
    const Fix& f = *out.fix;
    if (!f.converged)
      out.warnings.push_back("le calcul du point ne converge pas : visées incohérentes ?");
    if (f.nearlyParallel)
      out.warnings.push_back(
          "les droites se coupent sous un angle trop faible : le point est peu sûr");
    if (f.basis == SigmaBasis::Default)
      out.warnings.push_back(
          "deux visées et pas d'écart-type donné : les ellipses supposent 1′ par droite");
    for (int i : f.outliers)
      out.warnings.push_back("visée aberrante : ligne " + std::to_string(out.sights[i].line) +
                             " (" + FrenchName(out.sights[i].body) + ")");
    // A stated sigma that the residuals of all the sights belie
    // (chi-squared on n - 2 degrees of freedom at 99 %): aberrant sights, or
    // a sigma too small, which would also make good sights seem aberrant.
    const std::size_t m = f.sights.size();
    if (f.basis == SigmaBasis::Stated && f.sigma && m > 2 &&
        *f.sigma * *f.sigma * static_cast<double>(m - 2) / (f.sigmaUsed * f.sigmaUsed) >
            ChiSquaredQuantile(0.99, static_cast<double>(m - 2))) {
      out.warnings.push_back(
          fmt::format("le σ des résidus, {:.2f} M, dépasse de loin l'écart-type donné, {:.2f}′ : "
                      "visées aberrantes, ou écart-type trop petit ?",
                      *f.sigma, f.sigmaUsed));
    }
    if (f.alternative)
      out.warnings.push_back(
          "les visées donnent deux points possibles : choisir celui qui s'accorde avec la "
          "position estimée");
  } else if (!out.noFix.empty()) {
    out.warnings.push_back(out.noFix);
  } else {
    out.noFix = obs.size() == 1 ? "pas de point : une seule visée utilisable"
                                : "pas de point : aucune visée utilisable";
    out.warnings.push_back(out.noFix);
  }
  std::vector<bool> rejected(out.sights.size(), false);
  for (const Rejection& j : out.rejected) rejected[j.sight] = true;
  for (std::size_t i = 0; i < out.sights.size(); ++i) {
    const SightResult& s = out.sights[i];
    if (!s.polaris || rejected[i]) continue;
    Position at = s.ap;
    if (out.fix)
      at = Run(out.fix->position, course.course, course.speed, SecondsBetween(out.fixTime, s.time));
    out.polarisLatitude = PolarisLatitude(s.ho, s.dec, Wrap360(s.gha + at.lon), at.lat);
  }
  return out;
}

}  // namespace sights
