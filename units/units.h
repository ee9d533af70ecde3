// Units every program shares: angles in degrees and radians, sexagesimal
// texts of an angle, and calendar dates.
#pragma once
#include <chrono>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

namespace units {

// π, the same double as std::numbers::pi.
inline constexpr double Pi = std::numbers::pi;
// Radians in a degree and degrees in a radian, the same doubles as ERFA's
// ERFA_DD2R and ERFA_DR2D: an angle in degrees times Rad is in radians, one
// in radians times Deg is in degrees. The one way the suite converts.
inline constexpr double Rad = Pi / 180.0;
inline constexpr double Deg = 180.0 / Pi;

// An angle in degrees as degrees and minutes, the minutes to `decimals`
// decimals (0 to 3): "52°14.3′", the degrees padded with zeros to
// `degreeDigits` digits, a "-" in front of a negative angle unless it
// rounds to zero. The minute sign is U+2032, the degree sign U+00B0.
std::string DegMin(double degrees, int degreeDigits = 1, int decimals = 1);

// A date written YYYY-MM-DD (exactly ten characters, digits and two hyphens)
// that the Gregorian calendar has; nothing otherwise. The caller keeps the
// years it serves.
std::optional<std::chrono::year_month_day> ParseIsoDate(std::string_view text);

// "YYYY-MM-DD".
std::string IsoDate(const std::chrono::year_month_day& date);

// A date's year, month and day as plain numbers.
void DateParts(const std::chrono::year_month_day& date, int& year, int& month, int& day);

// The same as plain numbers: false, and the numbers untouched, when the text
// is not such a date.
bool ParseIsoDate(std::string_view text, int& year, int& month, int& day);

}  // namespace units
