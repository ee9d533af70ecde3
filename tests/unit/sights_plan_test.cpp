// The plan's sets: brightness weighed with spread, planets among them, none
// with the Sun above the horizon.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "sights/plan.h"
#include "sights/sights.h"
#include "stars/reference.h"

namespace {

double Spread(const std::vector<double>& zn) {
  std::vector<double> z = zn;
  std::sort(z.begin(), z.end());
  double ideal = 360.0 / z.size(), worst = 0;
  for (std::size_t k = 0; k < z.size(); ++k) {
    double gap = k + 1 < z.size() ? z[k + 1] - z[k] : z[0] + 360 - z[k];
    worst = std::max(worst, std::fabs(gap - ideal));
  }
  return worst;
}

// Over 200 nights at random places and dates: no set of the candidates
// (the 30 brightest stars and planets in the band) is a magnitude brighter
// on average and at most 10 degrees worse in spread than the first one;
// planets stand in some sets.
TEST(SightsPlan, SetsWeighBrightnessWithSpread) {
  const auto parsed = stars::ParseReference(stars::BuiltInReferenceText());
  ASSERT_TRUE(parsed) << parsed.Error().text;
  const std::vector<stars::ReferenceStar>& reference = *parsed;
  std::vector<formats::StarRecord> none;
  sights::BodyTable table(none, reference);
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> lat(-60, 60), lon(-180, 180), day(0, 3650);
  int plans = 0, withPlanet = 0;
  for (int round = 0; round < 200; ++round) {
    sights::Position p{lat(rng), lon(rng)};
    sights::Instant t = sights::AddSeconds(*sights::InstantOf(2020, 1, 1, 0, 0, 0, 0),
                                           std::floor(day(rng)) * 86400);
    int y, mo, d, h, mi, s;
    sights::Calendar(t, y, mo, d, h, mi, s);
    sights::Twilight tw = sights::TwilightOf(p, y, mo, d, 0);
    sights::TwilightMoment m = sights::TwilightMomentOf(p, tw, round % 2 == 0);
    if (!m.when) continue;
    sights::Plan plan = sights::PlanAt(*m.when, p, table, 15, 65);
    ++plans;
    std::vector<int> cand;
    for (std::size_t i = 0; i < plan.bodies.size(); ++i) {
      const sights::PlannedBody& b = plan.bodies[i];
      bool kind = b.kind == sights::BodyKind::Star || b.kind == sights::BodyKind::Planet;
      if (kind && b.hc >= 15 && b.hc <= 65) cand.push_back(static_cast<int>(i));
    }
    auto mag = [&](int i) { return plan.bodies[i].magnitude.value_or(6.0); };
    std::stable_sort(cand.begin(), cand.end(), [&](int a, int b) { return mag(a) < mag(b); });
    if (cand.size() > 30) cand.resize(30);
    for (const sights::StarSet& set : plan.sets)
      for (int i : set.bodies)
        if (plan.bodies[i].kind == sights::BodyKind::Planet) ++withPlanet;
    for (int size : {3, 4}) {
      const sights::StarSet* first = nullptr;
      for (const sights::StarSet& set : plan.sets)
        if (static_cast<int>(set.bodies.size()) == size && !first) first = &set;
      if (!first) continue;
      double firstMag = 0;
      std::vector<double> zn;
      for (int i : first->bodies) {
        firstMag += mag(i) / size;
        zn.push_back(plan.bodies[i].zn);
      }
      ASSERT_NEAR(Spread(zn), first->spread, 1e-9);
      std::vector<int> pick(size);
      std::function<void(int, int)> walk = [&](int k, int from) {
        if (k == size) {
          double m = 0;
          std::vector<double> z;
          for (int i : pick) {
            m += mag(cand[i]) / size;
            z.push_back(plan.bodies[cand[i]].zn);
          }
          EXPECT_FALSE(m <= firstMag - 1 && Spread(z) <= first->spread + 10)
              << "a set " << firstMag - m << " mag brighter, " << Spread(z) - first->spread
              << " deg worse, passed over at " << p.lat << " " << p.lon;
          return;
        }
        for (int i = from; i <= static_cast<int>(cand.size()) - (size - k); ++i) {
          pick[k] = i;
          walk(k + 1, i + 1);
        }
      };
      walk(0, 0);
    }
  }
  EXPECT_GT(plans, 150);
  EXPECT_GT(withPlanet, 0);
}

// With --at while the Sun is up: the bodies, no sets, and why.
TEST(SightsPlan, NoSetsWithTheSunUp) {
  for (bool json : {false, true}) {
    std::vector<std::string> args = {"sights", "plan",       "--position", "47 -5",
                                     "--date", "2026-06-21", "--at",       "12:00"};
    if (json) args.push_back("--json");
    std::ostringstream out, err;
    ASSERT_EQ(sights::Run(args, out, err, true), 0) << err.str();
    if (json) {
      nlohmann::json doc = nlohmann::json::parse(out.str());
      EXPECT_TRUE(doc["sets"].empty());
      EXPECT_GT(doc["sun_altitude"].get<double>(), 60);
      EXPECT_EQ(doc["no_sets"].get<std::string>().rfind("le Soleil est levé", 0), 0u);
      EXPECT_FALSE(doc["bodies"].empty());
    } else {
      EXPECT_NE(out.str().find("Pas de groupe d'étoiles : le Soleil est levé"), std::string::npos)
          << out.str();
      EXPECT_EQ(out.str().find("Meilleurs groupes"), std::string::npos);
    }
  }
}

}  // namespace
