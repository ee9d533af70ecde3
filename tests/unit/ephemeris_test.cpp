// The ephemeris module against programs that are not ours: the apparent
// places of the Sun, the Moon and the planets against JPL DE405 (and the
// Moon before 1960 against PyEphem), the Moon's line of position against one
// made from aa's place on WGS84, and the time scales: the leap seconds, the
// times of UT before 1972, DUT1. The fixtures and their maker are in
// tests/ephemeris/.
#include "ephemeris/ephemeris.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stars/reference.h"

namespace {

using ephemeris::Instant;

constexpr double Pi = 3.14159265358979323846;

std::vector<std::string> FixtureLines(const char* name) {
  std::ifstream in(std::string(SXT_SOURCE_DIR) + "/tests/ephemeris/" + name);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l[0] != '#') lines.push_back(l);
  return lines;
}

Instant TimeOf(const std::string& date, const std::string& time) {
  int y, mo, d, h, mi, s;
  char c;
  std::istringstream ds(date + " " + time);
  ds >> y >> c >> mo >> c >> d >> h >> c >> mi >> c >> s;
  std::optional<Instant> t = ephemeris::InstantOf(y, mo, d, h, mi, s, 0);
  EXPECT_TRUE(t.has_value()) << date << " " << time;
  return t.value_or(Instant());
}

ephemeris::Body BodyNamed(const std::string& name) {
  ephemeris::Body b;
  b.name = name;
  using ephemeris::BodyKind;
  using ephemeris::Planet;
  if (name == "Sun") b.kind = BodyKind::Sun;
  if (name == "Moon") b.kind = BodyKind::Moon;
  for (auto [n, p] : {std::pair{"Venus", Planet::Venus}, std::pair{"Mars", Planet::Mars},
                      std::pair{"Jupiter", Planet::Jupiter}, std::pair{"Saturn", Planet::Saturn}})
    if (name == n) {
      b.kind = BodyKind::Planet;
      b.planet = p;
    }
  return b;
}

// Angle between two places, minutes of arc.
double Separation(double ra1, double dec1, double ra2, double dec2) {
  auto r = [](double d) { return d * Pi / 180; };
  double c = std::sin(r(dec1)) * std::sin(r(dec2)) +
             std::cos(r(dec1)) * std::cos(r(dec2)) * std::cos(r(ra1 - ra2));
  return std::acos(std::fmin(1.0, c)) * 180 / Pi * 60;
}

// Every body at every date of the table within its tolerance of the oracle:
// the Moon 0.01' of DE405 (0.02' of PyEphem before 1960, where TT rests on a
// model of Delta T), the Sun and the planets 0.01'. Times before 1972 are UT.
TEST(Ephemeris, PlacesAgainstDe405AndPyEphem) {
  std::vector<std::string> lines = FixtureLines("de405.txt");
  ASSERT_GT(lines.size(), 300u);
  double worst = 0;
  for (const std::string& l : lines) {
    std::istringstream in(l);
    std::string date, time, body, oracle;
    double ra, dec;
    in >> date >> time >> body >> ra >> dec >> oracle;
    ephemeris::Place p = ephemeris::PlaceOf(BodyNamed(body), TimeOf(date, time));
    double off = Separation(p.ra, p.dec, ra, dec);
    double tolerance = oracle == "PyEphem" ? 0.02 : 0.01;
    EXPECT_LT(off, tolerance) << l;
    worst = std::fmax(worst, off);
  }
  std::printf("worst: %.4f'\n", worst);
}

// The Moon's intercept at the true position, from the altitude that aa's
// place gives on WGS84: within 0.05' (0.05 nm) over 1975-2049, latitudes of
// 10 to 80 degrees, altitudes of 10 to 80; aa's horizontal parallax within
// 0.01'.
TEST(Ephemeris, MoonLineOfPositionAgainstAa) {
  std::vector<std::string> lines = FixtureLines("moon_aa.txt");
  ASSERT_GE(lines.size(), 100u);
  double worst = 0;
  for (const std::string& l : lines) {
    std::istringstream in(l);
    std::string date, time;
    double lat, lon, alt, az, hp;
    in >> date >> time >> lat >> lon >> alt >> az >> hp;
    ephemeris::Body moon = BodyNamed("Moon");
    ephemeris::Place p = ephemeris::PlaceOf(moon, TimeOf(date, time));
    EXPECT_NEAR(p.horizontalParallax * 60, hp * 60, 0.01) << l;
    double ho = ephemeris::GeocentricAltitude(p, alt, az, lat, lon);
    double hc = ephemeris::GeocentricHorizontal(p.gha, p.dec, lat, lon).altitude;
    double intercept = (ho - hc) * 60;
    EXPECT_LT(std::fabs(intercept), 0.05) << l;
    worst = std::fmax(worst, std::fabs(intercept));
  }
  std::printf("worst: %.4f nm\n", worst);
}

// Rigil Kentaurus is the barycentre of alpha Centauri A and B: within 0.03'
// of aa's place from the FK5's barycentre over 1900-2199 (component A moved
// on its own proper motion drifts 0.25' to 0.65' from it).
TEST(Ephemeris, AlphaCentauriIsTheBarycentre) {
  const auto parsed = stars::ParseReference(stars::BuiltInReferenceText());
  ASSERT_TRUE(parsed) << parsed.Error().text;
  const std::vector<stars::ReferenceStar>& table = *parsed;
  const stars::ReferenceStar* rigil = nullptr;
  for (const stars::ReferenceStar& s : table)
    if (s.name == "Rigil Kentaurus") rigil = &s;
  ASSERT_NE(rigil, nullptr);
  ephemeris::Body body;
  body.kind = ephemeris::BodyKind::Star;
  body.star = rigil;
  std::vector<std::string> lines = FixtureLines("alpha_cen_aa.txt");
  ASSERT_GE(lines.size(), 12u);
  for (const std::string& l : lines) {
    std::istringstream in(l);
    std::string date, time;
    double ra, dec;
    in >> date >> time >> ra >> dec;
    ephemeris::Place p = ephemeris::PlaceOf(body, TimeOf(date, time));
    EXPECT_LT(Separation(p.ra, p.dec, ra, dec), 0.03) << l;
  }
}

// Frames within a minute of one another share what changes slowly (the
// matrix, the Earth's and the Sun's motion, the stars' places): the places
// so made are those of a frame made afresh, within 0.001".
TEST(Ephemeris, FramesWithinAMinuteShareTheSlowPart) {
  const auto parsed = stars::ParseReference(stars::BuiltInReferenceText());
  ASSERT_TRUE(parsed) << parsed.Error().text;
  const std::vector<stars::ReferenceStar>& table = *parsed;
  ephemeris::Body star;
  star.kind = ephemeris::BodyKind::Star;
  star.star = &table[5];
  const Instant far = *ephemeris::InstantOf(2001, 1, 1, 0, 0, 0, 0);
  const Instant t = *ephemeris::InstantOf(2026, 12, 25, 17, 20, 0, 0.3);
  const Instant later = ephemeris::AddSeconds(t, 59);
  for (ephemeris::Body body : {BodyNamed("Sun"), BodyNamed("Moon"), BodyNamed("Jupiter"), star}) {
    ephemeris::PlaceOf(body, far);
    ephemeris::PlaceOf(body, t);  // the slow part made at t
    ephemeris::Place shared = ephemeris::PlaceOf(body, later);
    ephemeris::PlaceOf(body, far);
    ephemeris::Place fresh = ephemeris::PlaceOf(body, later);
    EXPECT_LT(Separation(shared.ra, shared.dec, fresh.ra, fresh.dec) * 60, 0.001) << body.name;
    EXPECT_NEAR(shared.gha, fresh.gha, 0.001 / 3600) << body.name;
  }
}

// The leap seconds: 23:59:60 only on a day that has one (none after the
// table's last, none before 1972), and the seconds counted across them.
TEST(Ephemeris, LeapSeconds) {
  struct Row {
    int y, mo, d;
    bool leap;
  } rows[] = {{2016, 12, 31, true},  {1972, 6, 30, true},  {1998, 12, 31, true},
              {2017, 12, 31, false}, {2016, 6, 30, false}, {2035, 6, 30, false},
              {1971, 12, 31, false}, {1960, 12, 31, false}};
  for (const Row& r : rows) {
    EXPECT_EQ(ephemeris::HasLeapSecond(r.y, r.mo, r.d), r.leap) << r.y << "-" << r.mo;
    EXPECT_EQ(ephemeris::InstantOf(r.y, r.mo, r.d, 23, 59, 60, 0).has_value(), r.leap)
        << r.y << "-" << r.mo;
  }
  Instant leap = *ephemeris::InstantOf(2016, 12, 31, 23, 59, 60, 0);
  EXPECT_EQ(ephemeris::IsoText(leap), "2016-12-31T23:59:60Z");
  Instant before = *ephemeris::InstantOf(2016, 12, 31, 23, 59, 0, 0);
  Instant after = *ephemeris::InstantOf(2017, 1, 1, 0, 1, 0, 0);
  EXPECT_NEAR(ephemeris::SecondsBetween(before, after), 121, 1e-6);
  EXPECT_EQ(ephemeris::IsoText(ephemeris::AddSeconds(before, 60)), "2016-12-31T23:59:60Z");
  EXPECT_EQ(ephemeris::IsoText(ephemeris::AddSeconds(before, 61)), "2017-01-01T00:00:00Z");
  // TT - UT1 from the table from 1972 (DUT1 0), and never 32.184 s before:
  // Delta T was about -2 s in 1900 and 29 s in 1950.
  EXPECT_NEAR(ephemeris::DeltaT(*ephemeris::InstantOf(2020, 1, 1, 0, 0, 0, 0)), 69.184, 1e-6);
  EXPECT_NEAR(ephemeris::DeltaT(*ephemeris::InstantOf(2020, 1, 1, 0, 0, 0, -0.2)), 69.384, 1e-6);
  EXPECT_NEAR(ephemeris::DeltaT(*ephemeris::InstantOf(1900, 1, 1, 0, 0, 0, 0)), -2.5, 1.5);
  EXPECT_NEAR(ephemeris::DeltaT(*ephemeris::InstantOf(1950, 1, 1, 0, 0, 0, 0)), 29.1, 1.0);
  EXPECT_FALSE(ephemeris::IsUtc(*ephemeris::InstantOf(1971, 12, 31, 23, 59, 59, 0)));
  EXPECT_TRUE(ephemeris::IsUtc(*ephemeris::InstantOf(1972, 1, 1, 0, 0, 0, 0)));
}

// DUT1 up to 1,000 s is a time's; beyond 0.9 s before 2035 it is unusual
// (a warning); before 1972 a time is UT and carries none.
TEST(Ephemeris, Dut1) {
  struct Row {
    int year;
    double dut1;
    bool unusual;
    double kept;
  } rows[] = {{2026, 0.9, false, 0.9}, {2026, -0.95, true, -0.95},  {2034, 5, true, 5},
              {2035, 5, false, 5},     {2100, -1000, false, -1000}, {1965, 3, false, 0}};
  for (const Row& r : rows) {
    Instant t = *ephemeris::InstantOf(r.year, 6, 1, 12, 0, 0, r.dut1);
    EXPECT_EQ(ephemeris::Dut1Unusual(t), r.unusual) << r.year << " " << r.dut1;
    EXPECT_EQ(t.dut1, r.kept) << r.year;
  }
  // UT1 is UTC + DUT1: the sidereal time turns by 15.04" a second of it.
  ephemeris::Body sun = BodyNamed("Sun");
  double g0 = ephemeris::PlaceOf(sun, *ephemeris::InstantOf(2026, 6, 1, 12, 0, 0, 0)).gha;
  double g1 = ephemeris::PlaceOf(sun, *ephemeris::InstantOf(2026, 6, 1, 12, 0, 0, 100)).gha;
  EXPECT_NEAR((g1 - g0) * 3600, 100 * 15.0411, 0.1);
}

// Without the ephemeris' files the places are an error, never the library's
// analytical fallback. In a process of its own, the path being read once.
TEST(EphemerisDeathTest, MissingFilesAreAnError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SE_EPHE_PATH", "/nonexistent-ephemeris", 1);
        const auto available = ephemeris::EphemerisAvailable();
        bool said = !available && !available.Error().text.empty();
        try {
          ephemeris::PlaceOf(BodyNamed("Moon"), *ephemeris::InstantOf(2026, 1, 1, 0, 0, 0, 0));
        } catch (const ephemeris::Unavailable& e) {
          std::fprintf(stderr, "%s\n", e.what());
          std::exit(said ? 3 : 4);
        }
        std::exit(5);
      },
      ::testing::ExitedWithCode(3), "swe-basic-data");
}

}  // namespace
