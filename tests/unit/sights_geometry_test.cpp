// sights' geometry: the run on the rhumb line, and Ho near the zenith.
#include <gtest/gtest.h>

#include <cmath>

#include "sights/bodies.h"
#include "sights/input.h"
#include "sights/reduce.h"

namespace {

// The rhumb line crosses every meridian at the course: from the closed form,
// a run of d is the sum of its parts, and course 090 keeps the latitude.
// (Against PyEphem's sights over a day: tests/sights/running_fix_test.py.)
TEST(SightsGeometry, RunOnTheRhumbLine) {
  struct Row {
    double lat, lon, course, knots;
  } rows[] = {{75, 10, 30, 20}, {-78, -170, 200, 15}, {70, 179, 90, 12}, {0, 0, 315, 25}};
  for (const Row& r : rows) {
    sights::Position whole = sights::Run({r.lat, r.lon}, r.course, r.knots, 86340);
    sights::Position half = sights::Run({r.lat, r.lon}, r.course, r.knots, 43170);
    sights::Position twice = sights::Run(half, r.course, r.knots, 43170);
    EXPECT_NEAR(twice.lat, whole.lat, 1e-9) << r.lat;
    EXPECT_NEAR(sights::Wrap180(twice.lon - whole.lon), 0, 1e-9) << r.lat;
    if (r.course == 90) {
      EXPECT_NEAR(whole.lat, r.lat, 1e-12);
      // Departure over cos latitude.
      double dlon = sights::Wrap180(whole.lon - r.lon);
      EXPECT_NEAR(dlon * 60 * std::cos(r.lat * 3.14159265358979 / 180), r.knots * 86340 / 3600,
                  1e-6);
    }
  }
}

// Ho never above 90 degrees: a limb whose corrections carry the centre past
// the zenith is read from the other side, and the line is the same circle.
TEST(SightsGeometry, HoNeverAboveTheZenith) {
  std::vector<formats::StarRecord> none;
  std::vector<stars::ReferenceStar> reference;
  sights::BodyTable table(none, reference);
  const auto file = sights::ReadSightsFile(
      "position 23.4 -0.5\noeil 0\nindex 0\n"
      "2026-06-21 12:02:00 Sun LL 89°57.0′\n"
      "2026-06-21 12:30:00 Sun LL 84°00.0′\n");
  ASSERT_TRUE(file) << file.Error().message;
  const auto reduced = sights::Reduce(*file, table);
  ASSERT_TRUE(reduced) << reduced.Error().message;
  const sights::Reduction& r = *reduced;
  ASSERT_EQ(r.sights.size(), 2u);
  const sights::SightResult& s = r.sights[0];
  EXPECT_LE(s.ho, 90.0);
  // 89°57' + refraction (0.0') + semi-diameter (15.8') + parallax (0.0'):
  // the centre 12.8' past the zenith, 89°47.2' high on the other side.
  EXPECT_NEAR(s.ho * 60, (180 - (89 + 57 / 60.0 + (s.semiDiameter + s.refraction) / 60)) * 60,
              0.01);
  EXPECT_NEAR(s.ho, 89 + 47.2 / 60, 0.3 / 60);
}

}  // namespace
