#include "numutil/numutil.h"

#include <cmath>
#include <string>

#include "console/console.h"
#include "formats/formats.h"

namespace numutil {

namespace {

constexpr double Ln10 = 2.30258509299404568402;  // the natural logarithm of 10

}  // namespace

console::Result<double> PowerOfTen(double x) {
  double magnitude = std::exp(std::fabs(x) * Ln10);
  if (!(magnitude < formats::Real6Limit)) return console::Failure{console::ErrFloatOverflow, 0};
  return x < 0 ? std::exp(x * Ln10) : magnitude;
}

std::int32_t DayNumber(int year, int month, int day) {
  if (year < 50)
    year += 2000;
  else if (year < 100)
    year += 1900;
  // The Julian day number's form (Meeus, Astronomical Algorithms, ch. 7):
  // INT(365.25 Y) + INT(30.6001 (M + 1)) + D, January and February counted
  // as months 13 and 14 of the year before (k = 1 for them, 0 otherwise).
  // Without the Gregorian century term the count is consecutive only
  // from 1 March 1900 to 28 February 2100, and it is not the Julian day
  // itself: JD (0h) = DayNumber + 1720981.5 there.
  int k = static_cast<int>(1.0 / (month + 1) + 0.7);
  auto a = static_cast<std::int32_t>(365.25 * (year - k));
  auto b = static_cast<std::int32_t>(30.6001 * (month + 1 + 12 * k));
  return a + b + day;
}

std::int32_t TodayDayNumber() {
  console::Date d = console::GetDate();
  return DayNumber(d.year, d.month, d.day);
}

double HoursNow() {
  console::TimeOfDay t = console::GetTime();
  return ((t.hour + t.minute / 60.0) + t.second / 3600.0) + t.hundredths / 360000.0;
}

}  // namespace numutil
