// What the navigator's day reads and decides on its own, apart from the
// ephemeris: the variation, instant and Zv forms, the identification's
// order and ambiguity, and the deviation fit's refusal of headings that
// cannot part its five terms. (The astronomy is checked against PyEphem by
// tests/sights/navday_test.py, the formulas against published worked
// examples by navday_examples_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "sights/compass.h"
#include "sights/identify.h"
#include "sights/input.h"

namespace {

TEST(Navday, VariationsAndInstantsAsWritten) {
  struct Case {
    const char* text;
    std::optional<double> variation;
  };
  const Case variations[] = {{"3.5", 3.5},      {"-3.5", -3.5}, {"3°30′ W", -3.5}, {"3°30'E", 3.5},
                             {"2.25 O", -2.25}, {"+2", 2.0},    {"-3 W", {}},      {"W", {}},
                             {"", {}},          {"181", {}},    {"3x", {}}};
  for (const Case& c : variations) {
    std::optional<double> v = sights::ParseVariation(c.text);
    ASSERT_EQ(v.has_value(), c.variation.has_value()) << c.text;
    if (v) {
      EXPECT_NEAR(*v, *c.variation, 1e-12) << c.text;
    }
  }
  const char* good[] = {"2026-12-25T17:20:00", "2026-12-25T17:20:00Z", "2026-12-25 17:20:00",
                        "2026-12-25T17:20"};
  for (const char* t : good) {
    std::optional<sights::Instant> i = sights::ParseInstant(t, 0);
    ASSERT_TRUE(i) << t;
    EXPECT_EQ(sights::IsoText(*i), "2026-12-25T17:20:00Z") << t;
  }
  for (const char* t : {"2026-12-25", "2026-12-25T25:00", "2026-02-30T10:00", "17:20:00", ""})
    EXPECT_FALSE(sights::ParseInstant(t, 0)) << t;
}

TEST(Navday, ZvAfterTheAltitudeOfASight) {
  struct Case {
    const char* line;
    bool ok;
    const char* body;
    double hs;
    std::optional<double> zv;
  };
  const Case cases[] = {
      {"2026-12-25 17:20:00 ? 31°44.3′ Zv 055", true, "?", 31 + 44.3 / 60, 55.0},
      {"2026-12-25 17:20:00 ? 31 44.3 Zn 55.5", true, "?", 31 + 44.3 / 60, 55.5},
      {"2026-12-25 17:20:00 ? LL 31°44.3′ Zv 200", true, "?", 31 + 44.3 / 60, 200.0},
      {"2026-12-25 17:20:00 Capella 31°44.3′", true, "Capella", 31 + 44.3 / 60, {}},
      {"2026-12-25 17:20:00 ? 31°44.3′ Zv 360", false, "", 0, {}},
      {"2026-12-25 17:20:00 ? 31°44.3′ Zv x", false, "", 0, {}},
  };
  for (const Case& c : cases) {
    const auto read = sights::ReadSightsFile(std::string("position 47 -5\n") + c.line);
    const sights::InputError& error = read.Error();
    bool ok = read.Ok();
    ASSERT_EQ(ok, c.ok) << c.line << ": " << error.message;
    if (!ok) {
      EXPECT_EQ(error.line, 2) << c.line;
      continue;
    }
    const sights::SightsFile& file = *read;
    EXPECT_EQ(file.sights[0].body, c.body) << c.line;
    EXPECT_NEAR(file.sights[0].hs, c.hs, 1e-9) << c.line;
    ASSERT_EQ(file.sights[0].zv.has_value(), c.zv.has_value()) << c.line;
    if (c.zv) {
      EXPECT_DOUBLE_EQ(*file.sights[0].zv, *c.zv) << c.line;
    }
  }
}

TEST(Navday, CandidatesBestFirstAndAmbiguityWithinTheTolerances) {
  using sights::BodyKind;
  const std::vector<sights::SkyBody> sky = {{"A", BodyKind::Star, 30.0, 50.0},
                                            {"B", BodyKind::Star, 31.5, 52.0},
                                            {"C", BodyKind::Star, 30.2, 359.0},
                                            {"D", BodyKind::Planet, 45.0, 180.0}};
  struct Case {
    double alt, zn;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {30.1, 50.5, {"A", "B"}},  // both within 2° and 5°: A nearer
      {31.4, 52.1, {"B", "A"}},  // B nearer
      {30.0, 3.0, {"C"}},        // across north
      {30.0, 46.0, {"A"}},       // B is 6° away in azimuth
      {47.5, 180.0, {}},         // D is 2.5° away in altitude
  };
  for (const Case& c : cases) {
    sights::Identification id = sights::Identify(sky, c.alt, c.zn, 2.0, 5.0);
    std::vector<std::string> names;
    for (const sights::Candidate& k : id.candidates) names.push_back(k.body.name);
    EXPECT_EQ(names, c.names) << c.alt << " " << c.zn;
    EXPECT_EQ(id.ambiguous, c.names.size() >= 2) << c.alt << " " << c.zn;
  }
}

TEST(Navday, DeviationFitNeedsFiveHeadingsAroundTheCard) {
  const sights::DeviationCurve truth{0.5, 3.2, -1.8, 0.7, -0.4};
  auto fit = [&](const std::vector<double>& headings, sights::DeviationCurve& k) {
    std::vector<double> d;
    for (double h : headings) d.push_back(truth.At(h));
    return sights::FitDeviation(headings, d, k);
  };
  sights::DeviationCurve k;
  ASSERT_TRUE(fit({0, 72, 144, 216, 288}, k));  // five, evenly: exact
  EXPECT_NEAR(k.A, 0.5, 1e-9);
  EXPECT_NEAR(k.B, 3.2, 1e-9);
  EXPECT_NEAR(k.C, -1.8, 1e-9);
  EXPECT_NEAR(k.D, 0.7, 1e-9);
  EXPECT_NEAR(k.E, -0.4, 1e-9);
  EXPECT_FALSE(fit({0, 90, 180, 270, 0, 90}, k));  // four distinct
  EXPECT_FALSE(fit({0, 90, 180, 270, 360}, k));    // 360 is 0
  EXPECT_FALSE(fit({0, 0.5, 1, 1.5, 2, 2.5}, k));  // bunched
}

}  // namespace
