#include "sights/plan.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "ephemeris/events.h"

namespace sights {

namespace {

// The Sun's geocentric altitude, degrees, at a position in degrees.
double SunAltitude(const Instant& t, const Position& p) {
  Body sun;
  sun.kind = BodyKind::Sun;
  Place place = PlaceOf(sun, t);
  return GeocentricHorizontal(place.gha, place.dec, p.lat, p.lon).altitude;
}

// The instant within [a, b] (seconds from the day's start) at which the
// altitude crosses h, fa the altitude less h at a: by bisection to a tenth
// of a second.
Instant Crossing(const Instant& start, const Position& p, double a, double fa, double b, double h) {
  auto f = [&](double s) { return SunAltitude(AddSeconds(start, s), p) - h; };
  return AddSeconds(start, ephemeris::Bisection(f, a, fa, b, 0.1));
}

// The Sun's highest or lowest within [a, b] seconds from `start`, by golden
// section (the altitude has one extreme there), to a second.
double Extreme(const Instant& start, const Position& p, double a, double b, bool highest,
               double& at) {
  auto f = [&](double s) {
    double h = SunAltitude(AddSeconds(start, s), p);
    return highest ? -h : h;
  };
  at = ephemeris::GoldenSectionMinimum(f, a, b, 1.0);
  double h = f(at);
  return highest ? -h : h;
}

}  // namespace

TwilightMoment TwilightMomentOf(const Position& p, const Twilight& tw, bool morning) {
  TwilightMoment m;
  const Instant& start = tw.dayStart;
  // The highest near local noon; the lowest of the night before (morning)
  // or after (evening), half a day from it.
  double noon, low;
  const double high = Extreme(start, p, 6 * 3600.0, 18 * 3600.0, true, noon);
  const double lowest = morning
                            ? Extreme(start, p, noon - 18 * 3600.0, noon - 6 * 3600.0, false, low)
                            : Extreme(start, p, noon + 6 * 3600.0, noon + 18 * 3600.0, false, low);
  const char* part = morning ? "du matin" : "du soir";
  if (lowest > SunriseAltitude) {
    m.why = "le Soleil ne se couche pas (soleil de minuit)";
    return m;
  }
  if (high < NauticalAltitude) {
    m.why = "le Soleil reste au-dessous de -12° (nuit polaire) : l'horizon ne se voit pas";
    return m;
  }
  // Between the extremes the altitude runs one way: each altitude is
  // crossed once at most.
  const double a = std::min(noon, low), b = std::max(noon, low);
  auto crossing = [&](double h) -> std::optional<double> {
    double fa = SunAltitude(AddSeconds(start, a), p) - h;
    double fb = SunAltitude(AddSeconds(start, b), p) - h;
    if ((fa > 0) == (fb > 0)) return std::nullopt;
    return SecondsBetween(start, Crossing(start, p, a, fa, b, h));
  };
  std::optional<double> civil = crossing(CivilAltitude), nautical = crossing(NauticalAltitude);
  double from, to;
  if (civil && nautical) {
    from = *civil;
    to = *nautical;
    m.what = std::string("milieu du crépuscule ") + part;
    m.method = "twilight";
  } else if (lowest >= CivilAltitude) {
    from = to = low;
    m.what = "point le plus bas du Soleil (crépuscule civil toute la nuit)";
    m.method = "lowest";
  } else if (civil) {
    from = *civil;
    to = low;
    m.what = morning ? "milieu du point le plus bas du Soleil et du début du crépuscule civil "
                       "(crépuscule nautique toute la nuit)"
                     : "milieu de la fin du crépuscule civil et du point le plus bas du Soleil "
                       "(crépuscule nautique toute la nuit)";
    m.method = "civil_and_lowest";
  } else if (nautical) {
    from = noon;
    to = *nautical;
    m.what = morning ? "milieu du début du crépuscule nautique et du point le plus haut du "
                       "Soleil (nuit polaire)"
                     : "milieu du point le plus haut du Soleil et de la fin du crépuscule "
                       "nautique (nuit polaire)";
    m.method = "highest_and_nautical";
  } else {
    // The Sun in nautical twilight all day long.
    from = noon;
    to = low;
    m.what =
        "milieu du point le plus haut et du point le plus bas du Soleil (crépuscule "
        "nautique toute la journée)";
    m.method = "highest_and_lowest";
  }
  m.when = AddSeconds(start, (from + to) / 2);
  return m;
}

Twilight TwilightOf(const Position& p, int year, int month, int day, double dut1) {
  Twilight tw;
  // 0 h of local mean time: 15° of longitude an hour.
  tw.dayStart = AddSeconds(*InstantOf(year, month, day, 0, 0, 0, dut1), -p.lon / 15.0 * 3600.0);
  // The altitude every ten minutes, then each crossing found between two.
  constexpr int Steps = 144;
  constexpr double Step = 86400.0 / Steps;
  std::vector<double> alt(Steps + 1);
  for (int i = 0; i <= Steps; ++i) alt[i] = SunAltitude(AddSeconds(tw.dayStart, i * Step), p);
  auto find = [&](double h, bool rising) -> std::optional<Instant> {
    for (int i = 0; i < Steps; ++i) {
      double f0 = alt[i] - h, f1 = alt[i + 1] - h;
      if (rising ? (f0 < 0 && f1 >= 0) : (f0 >= 0 && f1 < 0))
        return Crossing(tw.dayStart, p, i * Step, f0, (i + 1) * Step, h);
    }
    return std::nullopt;
  };
  tw.nauticalDawn = find(NauticalAltitude, true);
  tw.civilDawn = find(CivilAltitude, true);
  tw.sunrise = find(SunriseAltitude, true);
  tw.sunset = find(SunriseAltitude, false);
  tw.civilDusk = find(CivilAltitude, false);
  tw.nauticalDusk = find(NauticalAltitude, false);
  tw.highest = *std::max_element(alt.begin(), alt.end());
  tw.lowest = *std::min_element(alt.begin(), alt.end());
  return tw;
}

Plan PlanAt(const Instant& t, const Position& p, const BodyTable& table, double minAlt,
            double maxAlt) {
  Plan plan;
  plan.time = t;
  plan.position = p;
  SkyAt sky(t);
  std::map<const void*, int> starNumber;  // reference star or record -> distinct star
  auto add = [&](const NamedBody& nb) {
    Place place = sky.Of(nb.body);
    Horizontal h = TopocentricHorizontal(place, p.lat, p.lon);
    if (h.altitude <= 0) return;
    PlannedBody b;
    b.name = nb.body.name;
    b.record = nb.record;
    b.kind = nb.body.kind;
    b.magnitude =
        nb.body.kind == BodyKind::Planet ? std::optional<double>(place.magnitude) : nb.magnitude;
    b.hc = h.altitude;
    b.zn = h.azimuth;
    if (nb.body.kind == BodyKind::Star) {
      const void* key =
          nb.body.star ? static_cast<const void*>(nb.body.star) : static_cast<const void*>(&nb);
      b.star = starNumber.emplace(key, static_cast<int>(starNumber.size())).first->second;
    }
    plan.bodies.push_back(b);
  };
  for (const NamedBody& nb : BodyTable::Others()) add(nb);
  for (const NamedBody& nb : table.Stars()) add(nb);
  std::stable_sort(plan.bodies.begin(), plan.bodies.end(),
                   [](const PlannedBody& a, const PlannedBody& b) { return a.zn < b.zn; });

  // With the Sun above the horizon no stars are seen: no sets.
  Body sun;
  sun.kind = BodyKind::Sun;
  plan.sunAltitude = TopocentricHorizontal(sky.Of(sun), p.lat, p.lon).altitude;
  if (plan.sunAltitude > SunriseAltitude) {
    plan.noSets = "le Soleil est levé : on ne voit pas les étoiles";
    return plan;
  }
  // The candidates: one body per distinct star, and the planets, in the
  // band, brightest first.
  std::vector<int> cand;
  std::vector<bool> seen(starNumber.size(), false);
  for (std::size_t i = 0; i < plan.bodies.size(); ++i) {
    const PlannedBody& b = plan.bodies[i];
    if (b.hc < minAlt || b.hc > maxAlt) continue;
    if (b.kind == BodyKind::Star) {
      if (seen[b.star]) continue;
      seen[b.star] = true;
    } else if (b.kind != BodyKind::Planet) {
      continue;
    }
    cand.push_back(static_cast<int>(i));
  }
  auto mag = [&](int i) { return plan.bodies[i].magnitude.value_or(6.0); };
  std::stable_sort(cand.begin(), cand.end(), [&](int a, int b) { return mag(a) < mag(b); });
  if (cand.size() > SetCandidates) cand.resize(SetCandidates);
  std::sort(cand.begin(), cand.end());  // by Zn again

  for (int size : {3, 4}) {
    struct Scored {
      StarSet set;
      double rank, brightness;
    };
    std::vector<Scored> best;
    std::vector<int> pick(size);
    const int n = static_cast<int>(cand.size());
    auto score = [&]() {
      double ideal = 360.0 / size, worst = 0, bright = 0;
      for (int k = 0; k < size; ++k) {
        double z0 = plan.bodies[cand[pick[k]]].zn;
        double z1 = plan.bodies[cand[pick[(k + 1) % size]]].zn;
        double gap = k + 1 < size ? z1 - z0 : z1 + 360.0 - z0;
        worst = std::max(worst, std::fabs(gap - ideal));
        bright += mag(cand[pick[k]]);
      }
      Scored s;
      for (int k = 0; k < size; ++k) s.set.bodies.push_back(cand[pick[k]]);
      s.set.spread = worst;
      // The spread and the mean magnitude weighed together; at a tie the
      // brighter set first.
      s.brightness = bright / size;
      s.rank = worst + DegreesPerMagnitude * s.brightness;
      best.push_back(s);
      std::sort(best.begin(), best.end(), [](const Scored& a, const Scored& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.brightness < b.brightness;
      });
      if (best.size() > 3) best.pop_back();
    };
    // Every combination of `size` candidates, in increasing index order.
    std::function<void(int, int)> walk = [&](int k, int from) {
      if (k == size) {
        score();
        return;
      }
      for (int i = from; i <= n - (size - k); ++i) {
        pick[k] = i;
        walk(k + 1, i + 1);
      }
    };
    if (n >= size) walk(0, 0);
    for (const Scored& s : best) plan.sets.push_back(s.set);
  }
  return plan;
}

}  // namespace sights
