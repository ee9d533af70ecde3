// Small numeric and calendar services.
#pragma once
#include <cstdint>
#include <string_view>

#include "console/result.h"

namespace numutil {

// e^(x ln 10); fails with run-time error 205 beyond the six-byte real's range.
console::Result<double> PowerOfTen(double x);
// Day number of today's date: consecutive from 1 March 1900 to 28 February
// 2100, 1 January 2000 = 730563.
std::int32_t TodayDayNumber();
// The day number of a given date (years under 50 are 20xx, under 100 19xx).
std::int32_t DayNumber(int year, int month, int day);
// Time of day in hours, with the fraction of the hour.
double HoursNow();

}  // namespace numutil
