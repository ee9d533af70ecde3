#include "units/units.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Units, DegreesAndMinutes) {
  struct Case {
    double degrees;
    int digits, decimals;
    const char* text;
  } cases[] = {
      {52.238333, 1, 1, "52°14.3′"}, {5.5, 3, 1, "005°30.0′"},     {-0.5, 2, 1, "-00°30.0′"},
      {-0.00001, 1, 1, "0°00.0′"},   {59.99999, 1, 1, "60°00.0′"}, {47.5, 2, 0, "47°30′"},
      {12.34567, 1, 2, "12°20.74′"}, {179.999, 3, 1, "179°59.9′"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(units::DegMin(c.degrees, c.digits, c.decimals), c.text) << c.degrees;
}

TEST(Units, IsoDates) {
  int y = 0, m = 0, d = 0;
  EXPECT_TRUE(units::ParseIsoDate("2024-02-29", y, m, d));
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
  for (const char* bad : {"2023-02-29", "1900-02-29", "2024-13-01", "2024-00-10", "2024-04-31",
                          "2024-4-01", "2024-04-01 ", "+024-04-01", "2024/04/01", ""})
    EXPECT_FALSE(units::ParseIsoDate(bad).has_value()) << bad;
  EXPECT_TRUE(units::ParseIsoDate("2000-02-29").has_value());
}

// The count rounds half away from zero on both sides, so that a negative
// angle's text is its magnitude's with a sign; the parts are the magnitude's.
TEST(Units, ArcCountAndItsParts) {
  struct Case {
    double degrees;
    int decimals;
    long long count, deg, min, fraction;
  } cases[] = {
      {52.238333, 1, 31343, 52, 14, 3}, {-52.238333, 1, -31343, 52, 14, 3},
      {0.125, 0, 8, 0, 8, 0},           {-0.125, 0, -8, 0, 8, 0},
      {-0.00001, 1, 0, 0, 0, 0},        {359.99999, 1, 216000, 360, 0, 0},
      {12.34567, 2, 74074, 12, 20, 74},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(units::ArcCount(c.degrees, c.decimals), c.count) << c.degrees;
    units::Sexagesimal a = units::Parted(c.count, c.decimals);
    EXPECT_EQ(a.degrees * 10000 + a.minutes * 100 + a.fraction,
              c.deg * 10000 + c.min * 100 + c.fraction)
        << c.degrees;
  }
  EXPECT_EQ(units::LatitudeText(-33.9), "S 33°54.0′");
  EXPECT_EQ(units::LongitudeText(-5.2), "W 005°12.0′");
  EXPECT_EQ(units::LongitudeText(18.4), "E 018°24.0′");
}

// The suite's date: a calendar date of its years, and nothing at either side.
TEST(Units, SuiteDates) {
  for (const char* good : {"1900-01-01", "2199-12-31", "2024-02-29"})
    EXPECT_TRUE(units::ParseDate(good).has_value()) << good;
  for (const char* bad : {"1899-12-31", "2200-01-01", "2023-02-29", "0000-01-01"})
    EXPECT_FALSE(units::ParseDate(bad).has_value()) << bad;
  int y = 7, m = 7, d = 7;
  EXPECT_FALSE(units::ParseDate("2200-01-01", y, m, d));
  EXPECT_EQ(y * 10000 + m * 100 + d, 70707);  // untouched
  EXPECT_EQ(units::IsoDate(1905, 3, 1), "1905-03-01");
}

// Columns are characters of UTF-8, not bytes.
TEST(Units, ColumnsAndPadding) {
  EXPECT_EQ(units::Columns("47°30.0′"), 8u);
  EXPECT_EQ(units::Pad("Vénus", 7), "Vénus  ");
  EXPECT_EQ(units::Pad("-0.4", 6, true), "  -0.4");
  EXPECT_EQ(units::Pad("Saturne", 4), "Saturne");
}

TEST(Units, RadiansOfADegree) { EXPECT_DOUBLE_EQ(std::sin(90 * units::Rad), 1.0); }

}  // namespace
