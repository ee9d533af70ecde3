// The fix's statistics over rounds of star sights that PyEphem made
// (tests/sights/rounds.txt, from tests/sights/make_rounds.py): the
// quantiles against published tables, the rate of good sights called
// aberrant, the rate of blunders caught, and how often the 95 % ellipse
// holds the true position. Each round is reduced once; the sextant's noise
// is then drawn afresh onto its observed altitudes for every trial.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sights/input.h"
#include "sights/quantiles.h"
#include "sights/reduce.h"
#include "stars/reference.h"

namespace {

TEST(SightsStatistics, QuantilesAsThePublishedTablesGiveThem) {
  struct Row {
    const char* what;
    double got, table, tolerance;
  };
  // Normal, Student's t, chi-squared and F to the tables' last figure
  // (Abramowitz and Stegun, tables 26.1, 26.7, 26.8 and 26.9).
  const Row rows[] = {
      {"z 0.975", sights::NormalQuantile(0.975), 1.95996, 1e-5},
      {"z 0.99875", sights::NormalQuantile(0.99875), 3.02334, 1e-4},
      {"t 0.975, 1", sights::StudentQuantile(0.975, 1), 12.706, 1e-3},
      {"t 0.975, 3", sights::StudentQuantile(0.975, 3), 3.182, 1e-3},
      {"t 0.995, 10", sights::StudentQuantile(0.995, 10), 3.169, 1e-3},
      {"t 0.9995, 5", sights::StudentQuantile(0.9995, 5), 6.869, 1e-3},
      {"chi2 0.95, 2", sights::ChiSquaredQuantile(0.95, 2), 5.991, 1e-3},
      {"chi2 0.99, 6", sights::ChiSquaredQuantile(0.99, 6), 16.812, 1e-3},
      {"F 0.95, 2, 1", sights::FisherQuantile(0.95, 2, 1), 199.5, 0.05},
      {"F 0.95, 2, 3", sights::FisherQuantile(0.95, 2, 3), 9.55, 0.005},
      {"F 0.95, 2, 10", sights::FisherQuantile(0.95, 2, 10), 4.10, 0.005},
      {"F 0.99, 2, 6", sights::FisherQuantile(0.99, 2, 6), 10.92, 0.005},
  };
  for (const Row& r : rows) EXPECT_NEAR(r.got, r.table, r.tolerance) << r.what;
}

struct Round {
  sights::Position truth, ep;
  sights::Instant time;
  std::vector<sights::Observation> obs;
};

const std::vector<Round>& Rounds() {
  static const std::vector<Round> rounds = [] {
    std::vector<Round> out;
    const auto parsed = stars::ParseReference(stars::BuiltInReferenceText());
    EXPECT_TRUE(parsed) << parsed.Error().text;
    const std::vector<stars::ReferenceStar>& reference = *parsed;
    std::vector<formats::StarRecord> none;
    sights::BodyTable table(none, reference);
    std::ifstream in(SXT_SOURCE_DIR "/tests/sights/rounds.txt");
    std::string line, block;
    Round round;
    auto finish = [&] {
      if (block.empty()) return;
      const auto file = sights::ReadSightsFile(block);
      EXPECT_TRUE(file) << file.Error().line << file.Error().message;
      const auto reduced = sights::Reduce(*file, table);
      EXPECT_TRUE(reduced) << reduced.Error().line << reduced.Error().message;
      const sights::Reduction& r = *reduced;
      round.time = r.fixTime;
      round.obs.clear();
      for (const sights::SightResult& s : r.sights)
        round.obs.push_back({s.gha, s.dec, s.ho, sights::SecondsBetween(r.fixTime, s.time)});
      out.push_back(round);
      block.clear();
    };
    while (std::getline(in, line)) {
      if (line.rfind("round ", 0) == 0) {
        finish();
        std::istringstream w(line.substr(6));
        w >> round.truth.lat >> round.truth.lon >> round.ep.lat >> round.ep.lon;
        block =
            "position " + std::to_string(round.ep.lat) + " " + std::to_string(round.ep.lon) + "\n";
      } else {
        block += line + "\n";
      }
    }
    finish();
    return out;
  }();
  return rounds;
}

struct Trial {
  bool flagged = false;      // any sight called aberrant
  bool caught = false;       // the blunder among them
  bool covered = false;      // the truth inside the 95 % ellipse
  bool alternative = false;  // a second position given
  double ellipse95 = 0;      // its major semi-axis, nm
};

// One round's first `n` sights with noise of `sigma` minutes (and `blunder`
// minutes added to one of them), the standard error stated or not.
Trial Try(const Round& round, std::size_t n, double sigma, bool stated, double blunder,
          std::mt19937_64& rng) {
  std::normal_distribution<double> noise(0.0, sigma);
  std::vector<sights::Observation> obs(round.obs.begin(), round.obs.begin() + n);
  std::vector<int> index;
  for (std::size_t i = 0; i < n; ++i) {
    obs[i].ho += noise(rng) / 60.0;
    index.push_back(static_cast<int>(i));
  }
  int bad = -1;
  if (blunder != 0) {
    bad = static_cast<int>(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
    obs[bad].ho += blunder / 60.0;
  }
  std::optional<double> given;
  if (stated) given = sigma;
  sights::Fixes f = sights::FixOf(obs, index, {0, 0}, round.ep, round.time, given, 300);
  Trial t;
  if (!f.fix) return t;
  t.flagged = !f.fix->outliers.empty();
  t.alternative = f.fix->alternative.has_value();
  for (int i : f.fix->outliers) t.caught = t.caught || i == bad;
  const sights::Ellipse& e = f.fix->ellipse95;
  double dn = (round.truth.lat - f.fix->position.lat) * 60;
  double de = std::remainder(round.truth.lon - f.fix->position.lon, 360.0) * 60 *
              std::cos(round.truth.lat * M_PI / 180);
  double c = std::cos(e.direction * M_PI / 180), s = std::sin(e.direction * M_PI / 180);
  double along = dn * c + de * s, across = -dn * s + de * c;
  t.covered = std::pow(along / e.major, 2) + std::pow(across / e.minor, 2) <= 1;
  t.ellipse95 = e.major;
  return t;
}

constexpr int Draws = 4;  // noise drawn onto each round so many times

TEST(SightsStatistics, TheRoundsAreThere) {
  ASSERT_EQ(Rounds().size(), 300u);
  for (const Round& r : Rounds()) ASSERT_EQ(r.obs.size(), 8u);
}

// No blunder: at most 5 % of the rounds have a good sight called aberrant.
TEST(SightsStatistics, GoodSightsAreRarelyCalledAberrant) {
  std::mt19937_64 rng(1);
  for (double sigma : {0.3, 1.5})
    for (std::size_t n = 4; n <= 8; ++n)
      for (bool stated : {true, false}) {
        int flagged = 0, trials = 0;
        for (int d = 0; d < Draws; ++d)
          for (const Round& r : Rounds()) {
            flagged += Try(r, n, sigma, stated, 0, rng).flagged;
            ++trials;
          }
        double rate = static_cast<double>(flagged) / trials;
        std::printf("false alarms: sigma %.1f' n %zu %s: %.1f %%\n", sigma, n,
                    stated ? "stated" : "estimated", 100 * rate);
        EXPECT_LE(rate, 0.05) << sigma << "' " << n << " sights " << (stated ? "stated" : "");
      }
}

// A 5' blunder among sights of 0.3' is caught in 90 % of the rounds or more:
// from four sights where sigma is stated, from six where it is not.
TEST(SightsStatistics, BlundersAreCaught) {
  std::mt19937_64 rng(2);
  struct Row {
    std::size_t n;
    bool stated;
  };
  for (Row row :
       {Row{4, true}, Row{5, true}, Row{8, true}, Row{6, false}, Row{7, false}, Row{8, false}}) {
    int caught = 0, trials = 0;
    for (int d = 0; d < Draws; ++d)
      for (const Round& r : Rounds()) {
        caught += Try(r, row.n, 0.3, row.stated, d % 2 ? 5.0 : -5.0, rng).caught;
        ++trials;
      }
    double rate = static_cast<double>(caught) / trials;
    std::printf("blunders caught: n %zu %s: %.1f %%\n", row.n, row.stated ? "stated" : "estimated",
                100 * rate);
    EXPECT_GE(rate, 0.90) << row.n << " sights " << (row.stated ? "stated" : "");
  }
}

// The 95 % ellipse holds the truth in 93 to 97 % of the fixes, and no
// mirror solution is given.
TEST(SightsStatistics, TheEllipseHoldsTheTruthAsOftenAsItSays) {
  std::mt19937_64 rng(3);
  for (std::size_t n : {3u, 4u, 5u, 8u})
    for (bool stated : {true, false}) {
      int covered = 0, trials = 0, alternatives = 0;
      double size = 0;
      for (int d = 0; d < Draws; ++d)
        for (const Round& r : Rounds()) {
          Trial t = Try(r, n, d % 2 ? 0.5 : 1.2, stated, 0, rng);
          covered += t.covered;
          alternatives += t.alternative;
          size += t.ellipse95;
          ++trials;
        }
      double rate = static_cast<double>(covered) / trials;
      std::printf("ellipse95 coverage: n %zu %s: %.1f %% (mean major %.2f nm), %d alternatives\n",
                  n, stated ? "stated" : "estimated", 100 * rate, size / trials, alternatives);
      EXPECT_GE(rate, 0.93) << n << " sights " << (stated ? "stated" : "");
      EXPECT_LE(rate, 0.97) << n << " sights " << (stated ? "stated" : "");
      // Stars spread around the horizon fit no second position.
      EXPECT_EQ(alternatives, 0) << n << " sights " << (stated ? "stated" : "");
    }
}

}  // namespace
