// Power of ten, day numbers, the time in hours.
#include "numutil/numutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/exit_code.h"
#include "support/scratch_dir.h"
#include "support/scripted.h"

namespace {

namespace fs = std::filesystem;

struct DateCase {
  console::Date date;
  std::int32_t day;
};

TEST(TodayDayNumber, FromThePlatformDate) {
  const DateCase cases[] = {
      {{2000, 1, 1}, 730563},  {{1999, 12, 31}, 730562}, {{2000, 2, 28}, 730621},
      {{2000, 2, 29}, 730622}, {{2000, 3, 1}, 730623},   {{1980, 1, 1}, 723258},
      {{99, 12, 31}, 730562},  {{0, 1, 1}, 730563},      {{80, 1, 1}, 723258},
      {{49, 3, 1}, 748520},    {{2049, 3, 1}, 748520},   {{1900, 3, 1}, 694098},
      {{2100, 2, 28}, 767146}, {{2026, 12, 22}, 740415},
  };
  sxt_test::ScriptedPlatform machine;
  console::Install(machine);
  for (const DateCase& c : cases) {
    machine.SetDate(c.date);
    EXPECT_EQ(numutil::TodayDayNumber(), c.day)
        << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
}

TEST(DayNumber, ConsecutiveAcrossTheSpan) {
  const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::int32_t expected = numutil::DayNumber(1900, 3, 1);
  for (int y = 1900; y <= 2100; ++y)
    for (int m = 1; m <= 12; ++m) {
      if ((y == 1900 && m < 3) || (y == 2100 && m > 2)) continue;
      int days = monthDays[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0);
      for (int d = 1; d <= days; ++d, ++expected)
        ASSERT_EQ(numutil::DayNumber(y, m, d), expected) << y << "-" << m << "-" << d;
    }
}

TEST(HoursNow, FromThePlatformClock) {
  struct Case {
    std::int64_t ms;
    double hours;
  } cases[] = {
      {(14 * 3600 + 30 * 60 + 15) * 1000 + 500, ((14 + 30 / 60.0) + 15 / 3600.0) + 50 / 360000.0},
      {0, 0.0},
      {(23 * 3600 + 59 * 60 + 59) * 1000 + 990, ((23 + 59 / 60.0) + 59 / 3600.0) + 99 / 360000.0},
  };
  sxt_test::ScriptedPlatform machine;
  console::Install(machine);
  for (const Case& c : cases) {
    machine.SetClockMs(c.ms);
    EXPECT_EQ(numutil::HoursNow(), c.hours) << c.ms << " ms";
  }
  machine.SetClockMs((14 * 3600 + 30 * 60 + 15) * 1000 + 500);
  EXPECT_NEAR(numutil::HoursNow(), 14.5043055555555, 1e-12);
}

// The run-time error number with which PowerOfTen(x) fails, 0 when it gives
// a value; -1 if it ended the run, which it leaves to the program.
int PowerError(double x) {
  int code = 0;
  if (sxt_test::ExitCodeOnAMachine([&] { code = numutil::PowerOfTen(x).Code(); }) != -1) return -1;
  return code;
}

double Power(double x) { return numutil::PowerOfTen(x).Value(); }

TEST(PowerOfTen, ValuesAndRange) {
  EXPECT_EQ(Power(0), 1.0);
  EXPECT_EQ(Power(2), 100.00000000000004);  // the exponential, not an exact power
  EXPECT_NEAR(Power(-2), 0.01, 1e-17);      // a few units in the last place
  EXPECT_EQ(std::round(Power(4)), 10000.0);
  EXPECT_NEAR(Power(0.5), std::sqrt(10.0), 1e-15);
  EXPECT_EQ(PowerError(38.23), 0);
  EXPECT_EQ(PowerError(-38.23), 0);
  EXPECT_EQ(PowerError(38.24), 205);
  EXPECT_EQ(PowerError(-38.24), 205);
  EXPECT_EQ(PowerError(400), 205);
}

}  // namespace
