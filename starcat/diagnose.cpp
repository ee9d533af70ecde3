#include "starcat/diagnose.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "starcat/text.h"
#include "units/units.h"

namespace starcat {

using stars::PlaceAndRate;

namespace {

// Degrees and minutes typed as decimal degrees: 16.306 for 16°30.6′.
std::optional<double> FromDegreesMinutes(double x) {
  double a = std::fabs(x);
  if (a > 1e6) return std::nullopt;
  double whole = std::floor(a);
  double minutes = (a - whole) * 100.0;
  if (minutes >= 60.0) return std::nullopt;
  return std::copysign(whole + minutes / 60.0, x);
}

}  // namespace

Diagnosis Diagnose(const PlaceAndRate& v, const std::array<PlaceAndRate, 3>& places,
                   double tolerance) {
  Diagnosis out;
  const double tol = tolerance;
  const double rateTol = tolerance / 10;
  // Minutes of arc to the nearest of the three places.
  auto off = [&](double dec, double sha) {
    double best = HUGE_VAL;
    for (const PlaceAndRate& p : places)
      best = std::min(best, stars::Separation(360.0 - sha, dec, 360.0 - p.sha, p.dec) * 60.0);
    return best;
  };
  out.offset = off(v.dec, v.sha);
  if (out.offset > tol) {
    out.suspect = true;
    std::vector<std::pair<std::string, std::optional<std::pair<double, double>>>> tries;
    tries.push_back({"signe de la déclinaison inversé", std::pair{-v.dec, v.sha}});
    auto dmDec = FromDegreesMinutes(v.dec), dmSha = FromDegreesMinutes(v.sha);
    if (dmDec)
      tries.push_back(
          {"Dec en degrés et minutes tapée comme des degrés décimaux", std::pair{*dmDec, v.sha}});
    if (dmSha)
      tries.push_back(
          {"SHA en degrés et minutes tapé comme des degrés décimaux", std::pair{v.dec, *dmSha}});
    if (dmDec && dmSha)
      tries.push_back({"Dec et SHA en degrés et minutes tapés comme des degrés décimaux",
                       std::pair{*dmDec, *dmSha}});
    tries.push_back(
        {"ascension droite (en degrés) tapée à la place du SHA", std::pair{v.dec, 360.0 - v.sha}});
    if (v.sha >= 0 && v.sha < 24)
      tries.push_back({"ascension droite (en heures) tapée à la place du SHA",
                       std::pair{v.dec, 360.0 - 15.0 * v.sha}});
    for (const auto& [cause, values] : tries)
      if (values && off(values->first, values->second) <= tol) {
        out.causes.push_back(cause);
        break;
      }
  }
  // Annual changes on the sky (the SHA's scaled by cos Dec), against the
  // place whose changes come nearest.
  auto misfit = [&](const PlaceAndRate& p) {
    double cosDec = std::cos(p.dec * units::Rad);
    return std::max(std::fabs(v.decRate - p.decRate), std::fabs(v.shaRate - p.shaRate) * cosDec) *
           60;
  };
  const PlaceAndRate* nearest = &places[0];
  for (const PlaceAndRate& p : places)
    if (misfit(p) < misfit(*nearest)) nearest = &p;
  const PlaceAndRate& p = *nearest;
  const double cosDec = std::cos(p.dec * units::Rad);
  struct Rate {
    const char* name;
    double stored, expected, scale;
  } rates[] = {{"Dec", v.decRate, p.decRate, 1.0}, {"SHA", v.shaRate, p.shaRate, cosDec}};
  for (const Rate& q : rates) {
    if (std::fabs(q.stored - q.expected) * q.scale * 60 <= rateTol) continue;
    bool reversed = std::fabs(q.stored + q.expected) * q.scale * 60 <= rateTol;
    out.causes.push_back(std::string("variation annuelle de ") + q.name + " " +
                         (reversed ? "de signe inversé" : "de grandeur fausse") + " (" +
                         (std::fabs(q.stored) < 1e4 ? Signed(q.stored * 60, 2) : "?") +
                         "′ par an au lieu de " + Signed(q.expected * 60, 2) + "′)");
    out.suspect = true;
  }
  return out;
}

}  // namespace starcat
