#include "units/units.h"

#include <fmt/format.h>

#include <cmath>

namespace units {

namespace {

long long PerMinute(int decimals) {
  long long n = 1;
  for (int i = 0; i < decimals; ++i) n *= 10;
  return n;
}

// A date read, as plain numbers: false, and the numbers untouched, without one.
bool IntoParts(const std::optional<std::chrono::year_month_day>& date, int& year, int& month,
               int& day) {
  if (!date) return false;
  DateParts(*date, year, month, day);
  return true;
}

}  // namespace

long long ArcCount(double degrees, int decimals) {
  return std::llround(degrees * static_cast<double>(60 * PerMinute(decimals)));
}

Sexagesimal Parted(long long count, int decimals) {
  const long long perMinute = PerMinute(decimals), perDegree = 60 * perMinute;
  const long long n = count < 0 ? -count : count;
  return {n / perDegree, n % perDegree / perMinute, n % perMinute};
}

std::string DegMin(double degrees, int degreeDigits, int decimals) {
  const long long n = ArcCount(degrees, decimals);
  const Sexagesimal a = Parted(n, decimals);
  std::string s =
      fmt::format("{}{:0{}}°{:02}", n < 0 ? "-" : "", a.degrees, degreeDigits, a.minutes);
  if (decimals > 0) s += fmt::format(".{:0{}}", a.fraction, decimals);
  return s + "′";
}

std::string LatitudeText(double lat) { return (lat < 0 ? "S " : "N ") + DegMin(std::fabs(lat), 2); }
std::string LongitudeText(double lon) {
  return (lon < 0 ? "W " : "E ") + DegMin(std::fabs(lon), 3);
}

std::optional<std::chrono::year_month_day> ParseIsoDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  auto number = [&](int from, int count) {
    int n = 0;
    for (int i = from; i < from + count; ++i) n = n * 10 + (s[i] - '0');
    return n;
  };
  std::chrono::year_month_day date{std::chrono::year{number(0, 4)},
                                   std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                   std::chrono::day{static_cast<unsigned>(number(8, 2))}};
  if (!date.ok()) return std::nullopt;
  return date;
}

bool ParseIsoDate(std::string_view text, int& year, int& month, int& day) {
  return IntoParts(ParseIsoDate(text), year, month, day);
}

std::optional<std::chrono::year_month_day> ParseDate(std::string_view text) {
  std::optional<std::chrono::year_month_day> date = ParseIsoDate(text);
  if (!date || static_cast<int>(date->year()) < FirstYear ||
      static_cast<int>(date->year()) > LastYear)
    return std::nullopt;
  return date;
}

bool ParseDate(std::string_view text, int& year, int& month, int& day) {
  return IntoParts(ParseDate(text), year, month, day);
}

std::string IsoDate(const std::chrono::year_month_day& date) {
  int year, month, day;
  DateParts(date, year, month, day);
  return IsoDate(year, month, day);
}

std::string IsoDate(int year, int month, int day) {
  return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

void DateParts(const std::chrono::year_month_day& date, int& year, int& month, int& day) {
  year = static_cast<int>(date.year());
  month = static_cast<int>(static_cast<unsigned>(date.month()));
  day = static_cast<int>(static_cast<unsigned>(date.day()));
}

std::size_t Columns(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char ch : utf8) n += (ch & 0xC0) != 0x80;
  return n;
}

std::string Pad(std::string_view utf8, std::size_t width, bool left) {
  const std::size_t shown = Columns(utf8);
  if (shown >= width) return std::string(utf8);
  std::string fill(width - shown, ' ');
  return left ? fill + std::string(utf8) : std::string(utf8) + fill;
}

}  // namespace units
