// Units every program shares: angles in degrees and radians, sexagesimal
// texts of an angle, calendar dates, and the width of a text in columns.
#pragma once
#include <chrono>
#include <cstddef>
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

// An angle in degrees as a whole count of 10^-decimals minutes of arc
// (decimals 0 to 3), rounded half away from zero: 52.238333° at one decimal
// is 31343, that is 52°14.3′; -0.5° is -300.
long long ArcCount(double degrees, int decimals);
// Such a count's magnitude parted into degrees, whole minutes (0 to 59) and
// the minutes' decimals as a whole number (0 to 10^decimals - 1).
struct Sexagesimal {
  long long degrees = 0, minutes = 0, fraction = 0;
};
Sexagesimal Parted(long long count, int decimals);

// An angle in degrees as degrees and minutes, the minutes to `decimals`
// decimals (0 to 3): "52°14.3′", the degrees padded with zeros to
// `degreeDigits` digits, a "-" in front of a negative angle unless it
// rounds to zero. The minute sign is U+2032, the degree sign U+00B0.
std::string DegMin(double degrees, int degreeDigits = 1, int decimals = 1);
// A latitude and a longitude in degrees (north and east positive), to 0.1′:
// "N 47°30.0′", "W 005°12.0′".
std::string LatitudeText(double lat);
std::string LongitudeText(double lon);

// The years the suite's programs serve: the span of their ephemeris.
inline constexpr int FirstYear = 1900, LastYear = 2199;

// A date written YYYY-MM-DD (exactly ten characters, digits and two hyphens)
// that the Gregorian calendar has; nothing otherwise. The caller keeps the
// years it serves.
std::optional<std::chrono::year_month_day> ParseIsoDate(std::string_view text);
// The same as plain numbers: false, and the numbers untouched, when the text
// is not such a date.
bool ParseIsoDate(std::string_view text, int& year, int& month, int& day);
// The date of an option or a file of the suite: ParseIsoDate of a year from
// FirstYear to LastYear.
std::optional<std::chrono::year_month_day> ParseDate(std::string_view text);
bool ParseDate(std::string_view text, int& year, int& month, int& day);

// "YYYY-MM-DD".
std::string IsoDate(const std::chrono::year_month_day& date);
std::string IsoDate(int year, int month, int day);

// A date's year, month and day as plain numbers.
void DateParts(const std::chrono::year_month_day& date, int& year, int& month, int& day);

// The columns a UTF-8 text takes: its characters (every byte but the
// continuation bytes 10xxxxxx).
std::size_t Columns(std::string_view utf8);
// The text padded with blanks to `width` columns, on the left when `left`;
// a text as wide or wider comes back as it is.
std::string Pad(std::string_view utf8, std::size_t width, bool left = false);

}  // namespace units
