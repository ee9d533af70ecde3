#include "sights/compass.h"

#include <cctype>
#include <cmath>
#include <set>
#include <utility>

#include "sights/reduce.h"
#include "units/units.h"

namespace sights {

namespace {

using units::Rad;

double AltitudeAt(const Body& body, const Instant& t, const Position& p) {
  return TopocentricHorizontal(PlaceOf(body, t), p.lat, p.lon).altitude;
}

// A bearing or a heading: 0 to 360 (360 is north).
std::optional<double> Bearing(const std::string& text) {
  std::optional<double> a = ParseAngle(text);
  if (!a || *a > 360) return std::nullopt;
  return *a == 360 ? 0.0 : *a;
}

}  // namespace

// "3.5", "-3.5", "3°30′ W", "3.5E"; east positive.
std::optional<double> ParseVariation(std::string_view text) {
  std::string s(Trim(text));
  double sign = 1;
  if (!s.empty()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
    if (c == 'E' || c == 'W' || c == 'O') {
      sign = c == 'E' ? 1 : -1;
      s = std::string(Trim(s.substr(0, s.size() - 1)));
      if (!s.empty() && (s[0] == '-' || s[0] == '+')) return std::nullopt;
    }
  }
  std::optional<double> v = ParseAngle(s, true);
  if (!v || std::fabs(*v) > 180) return std::nullopt;
  return sign * *v;
}

// The lower limb on the visible horizon (the centre a semi-diameter above it
// for the Sun and the Moon), less dip and the refraction at 10 °C and
// 1010 hPa: degrees of true altitude, the eye `eye` metres above the sea.
double VisibleHorizonAltitude(const Body& body, const Place& place, double eye) {
  bool disc = body.kind == BodyKind::Sun || body.kind == BodyKind::Moon;
  double apparent = (disc ? place.semiDiameter : 0.0) - Dip(eye) / 60.0;
  return apparent - Refraction(apparent, 10, 1010) / 60.0;
}

CompassCheck CheckCompass(const Body& body, const Instant& t, const Position& p, double bearing,
                          std::optional<double> variation, double eye) {
  CompassCheck c;
  Place place = PlaceOf(body, t);
  Horizontal h = TopocentricHorizontal(place, p.lat, p.lon);
  c.zv = h.azimuth;
  c.altitude = h.altitude;
  c.error = Wrap180(c.zv - bearing);
  if (variation) c.deviation = Wrap180(c.error - *variation);
  double h0 = VisibleHorizonAltitude(body, place, eye);
  if (std::fabs(h.altitude - h0) > 2.0) return c;
  // The crossing of h0 nearest the bearing's time, by Newton's steps.
  Instant e = t;
  bool found = false;
  double rate = 0;
  for (int it = 0; it < 30; ++it) {
    double a0 = AltitudeAt(body, e, p) - h0;
    rate = (AltitudeAt(body, AddSeconds(e, 30), p) - h0 - a0) / 30.0;
    if (std::fabs(rate) < 1e-7) break;  // grazing the horizon: no event to speak of
    double dt = std::fmax(-1800.0, std::fmin(1800.0, -a0 / rate));
    e = AddSeconds(e, dt);
    if (std::fabs(dt) < 0.05) {
      found = true;
      break;
    }
  }
  if (!found || std::fabs(SecondsBetween(t, e)) > 3 * 3600.0) return c;
  Amplitude a;
  a.time = e;
  a.rising = rate > 0;
  a.zv = TopocentricHorizontal(PlaceOf(body, e), p.lat, p.lon).azimuth;
  a.amplitude = a.rising ? Wrap180(90.0 - a.zv) : Wrap180(a.zv - 270.0);
  c.amplitude = a;
  c.amplitudeError = Wrap180(a.zv - bearing);
  return c;
}

// Archibald Smith's approximate coefficients of deviation: the deviation in
// degrees on a compass heading ζ is A + B sin ζ + C cos ζ + D sin 2ζ +
// E cos 2ζ.
double DeviationCurve::At(double heading) const {
  double z = heading * Rad;
  return A + B * std::sin(z) + C * std::cos(z) + D * std::sin(2 * z) + E * std::cos(2 * z);
}

bool FitDeviation(const std::vector<double>& headings, const std::vector<double>& deviations,
                  DeviationCurve& curve) {
  std::set<long> distinct;
  for (double h : headings) distinct.insert(std::lround(h * 10) % 3600);
  if (distinct.size() < 5) return false;
  double n[5][6] = {};
  for (std::size_t i = 0; i < headings.size(); ++i) {
    double z = headings[i] * Rad;
    double f[5] = {1, std::sin(z), std::cos(z), std::sin(2 * z), std::cos(2 * z)};
    for (int r = 0; r < 5; ++r) {
      for (int k = 0; k < 5; ++k) n[r][k] += f[r] * f[k];
      n[r][5] += f[r] * deviations[i];
    }
  }
  // The five coefficients by least squares over the headings: the normal
  // equations, by Gauss-Jordan with partial pivoting; a pivot below 1e-3 of
  // the count means headings bunched too close to part the terms.
  const double least = 1e-3 * static_cast<double>(headings.size());
  for (int col = 0; col < 5; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 5; ++r)
      if (std::fabs(n[r][col]) > std::fabs(n[pivot][col])) pivot = r;
    if (std::fabs(n[pivot][col]) < least) return false;
    for (int k = 0; k < 6; ++k) std::swap(n[col][k], n[pivot][k]);
    for (int r = 0; r < 5; ++r) {
      if (r == col) continue;
      double m = n[r][col] / n[col][col];
      for (int k = col; k < 6; ++k) n[r][k] -= m * n[col][k];
    }
  }
  curve = {n[0][5] / n[0][0], n[1][5] / n[1][1], n[2][5] / n[2][2], n[3][5] / n[3][3],
           n[4][5] / n[4][4]};
  return true;
}

console::Result<CompassFile, InputError> ReadCompassFile(std::string_view text) {
  CompassFile file;
  int lineNo = 0;
  auto fail = [&](std::string message) { return InputError{lineNo, std::move(message)}; };
  for (std::string_view line : FileLines(text)) {
    ++lineNo;
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    std::string key = w[0];
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string value(Trim(Trim(line).substr(w[0].size())));
    if (key == "position") {
      file.position = ParsePosition(value);
      if (!file.position) return fail("position incorrecte : « " + value + " »");
    } else if (key == "variation" || key == "déclinaison" || key == "declinaison") {
      file.variation = ParseVariation(value);
      if (!file.variation)
        return fail("déclinaison magnétique incorrecte : « " + value + " » (3.5, -3.5, 3°30′ W)");
    } else if (key == "eye" || key == "oeil" || key == "œil") {
      char* end = nullptr;
      double x = std::strtod(value.c_str(), &end);
      if (value.empty() || end != value.c_str() + value.size() || !(x >= 0 && x <= 1000))
        return fail("hauteur d'œil incorrecte : « " + value + " »");
      file.eye = x;
    } else if (key == "dut1") {
      char* end = nullptr;
      double x = std::strtod(value.c_str(), &end);
      if (value.empty() || end != value.c_str() + value.size() ||
          !(x >= -ephemeris::Dut1Limit && x <= ephemeris::Dut1Limit))
        return fail("DUT1 incorrect : « " + value + " »");
      file.dut1 = x;
    } else {
      CompassBearing b;
      b.line = lineNo;
      int y, mo, d, h, mi, s;
      if (!units::ParseDate(w[0], y, mo, d))
        return fail("date incorrecte : « " + w[0] + " » (AAAA-MM-JJ, de 1900 à 2199)");
      if (w.size() < 2 || !ParseTime(w[1], h, mi, s))
        return fail("heure incorrecte : « " + (w.size() > 1 ? w[1] : std::string()) +
                    " » (HH:MM:SS)");
      if (w.size() < 5)
        return fail("il faut l'astre, le relèvement et le cap : « " + std::string(Trim(line)) +
                    " »");
      std::optional<Instant> t = InstantOf(y, mo, d, h, mi, s, 0);
      if (!t) return fail(LeapSecondMessage(w[0], w[1]));
      b.time = *t;
      std::optional<double> bearing = Bearing(w[w.size() - 2]), heading = Bearing(w.back());
      if (!bearing) return fail("relèvement incorrect : « " + w[w.size() - 2] + " » (0 à 360)");
      if (!heading) return fail("cap incorrect : « " + w.back() + " » (0 à 360)");
      b.bearing = *bearing;
      b.heading = *heading;
      for (std::size_t k = 2; k + 2 < w.size(); ++k) b.body += (k > 2 ? " " : "") + w[k];
      file.bearings.push_back(b);
    }
  }
  lineNo = 0;
  if (!file.position) return fail("il manque la position (ligne « position »)");
  if (!file.variation) return fail("il manque la déclinaison magnétique (ligne « variation »)");
  if (file.bearings.empty()) return fail("aucun relèvement");
  for (CompassBearing& b : file.bearings) b.time.dut1 = file.dut1;
  return file;
}

console::Result<DeviationResult, InputError> DeviationOf(const CompassFile& file,
                                                         const BodyTable& table) {
  DeviationResult out;
  std::vector<double> headings;
  for (const CompassBearing& b : file.bearings) {
    std::optional<NamedBody> nb = table.Find(b.body);
    if (!nb) return InputError{b.line, "corps inconnu : « " + b.body + " »"};
    CompassCheck c =
        CheckCompass(nb->body, b.time, *file.position, b.bearing, file.variation, file.eye);
    out.zv.push_back(c.zv);
    out.observed.push_back(*c.deviation);
    headings.push_back(b.heading);
  }
  if (!FitDeviation(headings, out.observed, out.curve))
    return InputError{0,
                      "les caps ne suffisent pas à la courbe : il en faut au moins cinq, répartis "
                      "sur le tour"};
  for (std::size_t i = 0; i < headings.size(); ++i)
    out.residuals.push_back(out.observed[i] - out.curve.At(headings[i]));
  return out;
}

}  // namespace sights
