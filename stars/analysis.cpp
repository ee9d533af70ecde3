#include "stars/analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "stars/names.h"
#include "units/units.h"

namespace stars {

PlaceAndRate ValuesOf(const formats::StarRecord& r) {
  return {formats::Real6ToDouble(r.Dec1), formats::Real6ToDouble(r.Sha1),
          formats::Real6ToDouble(r.Dec2), formats::Real6ToDouble(r.Sha2)};
}

console::Status StoreValues(const PlaceAndRate& v, formats::StarRecord& r) {
  const std::pair<double, formats::Real6*> numbers[] = {
      {v.dec, &r.Dec1}, {v.sha, &r.Sha1}, {v.decRate, &r.Dec2}, {v.shaRate, &r.Sha2}};
  for (const auto& [x, real] : numbers) {
    const console::Result<formats::Real6> stored = formats::DoubleToReal6(x);
    if (!stored) return stored.Error();
    *real = *stored;
  }
  return {};
}

bool IsAllZero(const formats::StarRecord& r) {
  PlaceAndRate v = ValuesOf(r);
  return v.dec == 0 && v.sha == 0 && v.decRate == 0 && v.shaRate == 0;
}

std::vector<Sky> PlacesAt(const std::vector<ReferenceStar>& stars, Place place, double epoch) {
  PlaceFrame frame(place, TtOfEpoch(epoch));
  std::vector<Sky> places;
  places.reserve(stars.size());
  for (const ReferenceStar& s : stars) places.push_back(frame.Of(s));
  return places;
}

namespace {

// Stored place minus mean place, arcminutes on the tangent plane (east, north):
// ΔRA cos Dec and ΔDec, the small-angle form of the standard coordinates.
struct Offset {
  double x = 0, y = 0;
};

Offset OffsetOf(const PlaceAndRate& v, const Sky& m, double cosDec) {
  double ra = 360.0 - v.sha;
  return {WrapDifference(ra - m.ra) * cosDec * 60.0, (v.dec - m.dec) * 60.0};
}
Offset OffsetOf(const PlaceAndRate& v, const Sky& m) {
  return OffsetOf(v, m, std::cos(m.dec * units::Rad));
}
// The cosines of the places' declinations, once for all the records.
std::vector<double> CosDec(const std::vector<Sky>& places) {
  std::vector<double> c(places.size());
  for (std::size_t s = 0; s < places.size(); ++s) c[s] = std::cos(places[s].dec * units::Rad);
  return c;
}

double Median(std::vector<double> v) {
  std::size_t n = v.size(), h = n / 2;
  std::nth_element(v.begin(), v.begin() + h, v.end());
  if (n % 2) return v[h];
  return (*std::max_element(v.begin(), v.begin() + h) + v[h]) / 2;
}

}  // namespace

bool FitEpoch(const std::vector<formats::StarRecord>& records, const std::vector<Match>& matches,
              const std::vector<ReferenceStar>& stars, double& epoch, int& used) {
  std::vector<std::size_t> which;
  for (std::size_t i = 0; i < matches.size(); ++i)
    if (matches[i].kind != MatchKind::None && !IsAllZero(records[i])) which.push_back(i);
  used = 0;
  if (which.empty()) return false;
  std::vector<PlaceAndRate> values;
  for (std::size_t i : which) values.push_back(ValuesOf(records[i]));

  // The mean places move by at most some 50" a year: linear over a step, so
  // a few steps from J2000.0 settle any epoch of 1900-2100.
  auto step = [&](double e, const std::vector<bool>* keep, double& next) {
    std::vector<Sky> p0 = MeanPlacesAt(stars, e), p1 = MeanPlacesAt(stars, e + 1.0);
    // Each reference star's motion over the year, once.
    const std::vector<double> cos0 = CosDec(p0);
    std::vector<Offset> motion(stars.size());
    for (std::size_t s = 0; s < stars.size(); ++s)
      motion[s] = {WrapDifference(p1[s].ra - p0[s].ra) * cos0[s] * 60.0,
                   (p1[s].dec - p0[s].dec) * 60.0};
    std::vector<double> own;
    double rv = 0, vv = 0;
    for (std::size_t k = 0; k < which.size(); ++k) {
      if (keep && !(*keep)[k]) continue;
      int s = matches[which[k]].star;
      Offset r = OffsetOf(values[k], p0[s], cos0[s]);
      const Offset& v = motion[s];
      double v2 = v.x * v.x + v.y * v.y;
      rv += r.x * v.x + r.y * v.y;
      vv += v2;
      if (v2 > 0.05 * 0.05) own.push_back(e + (r.x * v.x + r.y * v.y) / v2);
    }
    if (!keep) {
      if (own.empty()) return false;
      next = Median(own);
    } else {
      if (vv == 0) return false;
      next = e + rv / vv;
    }
    next = std::clamp(next, 1800.0, 2200.0);
    return true;
  };

  double e = 2000.0;
  for (int i = 0; i < 4; ++i)
    if (!step(e, nullptr, e)) break;

  std::vector<Sky> at = MeanPlacesAt(stars, e);
  const std::vector<double> cosAt = CosDec(at);
  std::vector<bool> keep(which.size());
  int kept = 0;
  for (std::size_t k = 0; k < which.size(); ++k) {
    int s = matches[which[k]].star;
    Offset r = OffsetOf(values[k], at[s], cosAt[s]);
    keep[k] = std::hypot(r.x, r.y) <= 5.0;
    kept += keep[k];
  }
  if (kept > 0)
    for (int i = 0; i < 3; ++i)
      if (!step(e, &keep, e)) break;
  epoch = e;
  used = kept > 0 ? kept : static_cast<int>(which.size());
  return true;
}

double RefineEpoch(const std::vector<formats::StarRecord>& records,
                   const std::vector<Match>& matches, const std::vector<ReferenceStar>& stars,
                   Place place, double start) {
  constexpr double h = 0.005;  // years: under 2 days
  double e = start;
  for (int i = 0; i < 4; ++i) {
    std::vector<Sky> p0 = PlacesAt(stars, place, e), pm = PlacesAt(stars, place, e - h),
                     pp = PlacesAt(stars, place, e + h);
    double rv = 0, vv = 0;
    for (std::size_t k = 0; k < matches.size(); ++k) {
      if (matches[k].kind == MatchKind::None || IsAllZero(records[k])) continue;
      int s = matches[k].star;
      Offset r = OffsetOf(ValuesOf(records[k]), p0[s]);
      if (std::hypot(r.x, r.y) > 5.0) continue;
      double cosDec = std::cos(p0[s].dec * units::Rad);
      Offset v = {WrapDifference(pp[s].ra - pm[s].ra) * cosDec * 60.0 / (2 * h),
                  (pp[s].dec - pm[s].dec) * 60.0 / (2 * h)};
      rv += r.x * v.x + r.y * v.y;
      vv += v.x * v.x + v.y * v.y;
    }
    if (vv == 0) break;
    e = std::clamp(e + rv / vv, start - 0.5, start + 0.5);
  }
  return e;
}

Analysis Analyse(const std::vector<formats::StarRecord>& records,
                 const std::vector<ReferenceStar>& stars) {
  Analysis a;
  a.matches.resize(records.size());

  std::unordered_map<std::string, int> byName;
  for (std::size_t s = 0; s < stars.size(); ++s) {
    byName.emplace(FoldName(stars[s].name), static_cast<int>(s));
    for (const std::string& alias : stars[s].aliases)
      byName.emplace(FoldName(alias), static_cast<int>(s));
  }

  std::vector<bool> zero(records.size());
  bool anyLeft = false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    zero[i] = IsAllZero(records[i]);
    auto it = byName.find(FoldName(RecordNameUtf8(records[i].Name)));
    if (it != byName.end())
      a.matches[i] = {MatchKind::Name, it->second};
    else if (!zero[i])
      anyLeft = true;
  }
  a.epochKnown = FitEpoch(records, a.matches, stars, a.epoch, a.epochStars);

  if (anyLeft) {
    std::vector<Sky> places = MeanPlacesAt(stars, a.epoch);
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (zero[i] || a.matches[i].kind != MatchKind::None) continue;
      PlaceAndRate v = ValuesOf(records[i]);
      double best = MatchRadiusDeg;
      int found = -1;
      for (std::size_t s = 0; s < stars.size(); ++s) {
        // Cheap bound first: the declinations alone.
        if (std::fabs(v.dec - places[s].dec) > best) continue;
        double d = Separation(360.0 - v.sha, v.dec, places[s].ra, places[s].dec);
        if (d <= best) {
          best = d;
          found = static_cast<int>(s);
        }
      }
      if (found >= 0) a.matches[i] = {MatchKind::Position, found};
    }
    if (!a.epochKnown) a.epochKnown = FitEpoch(records, a.matches, stars, a.epoch, a.epochStars);
  }
  return a;
}

}  // namespace stars
