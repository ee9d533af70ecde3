#include "numutil/numutil.h"

#include <sys/stat.h>

#include <cmath>
#include <string>

#include "console/console.h"
#include "console/cp850.h"
#include "console/files.h"
#include "formats/formats.h"

namespace numutil {

namespace {

constexpr double Ln10 = 2.30258509299404568402;

// "*" any run of characters, "?" exactly one; ASCII letters match either case.
bool WildMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || console::AsciiUpper(pattern[p]) ==
                                                               console::AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

double PowerOfTen(double x) {
  double magnitude = std::exp(std::fabs(x) * Ln10);
  if (!(magnitude < formats::Real6Limit)) console::RunError(console::ErrFloatOverflow);
  return x < 0 ? std::exp(x * Ln10) : magnitude;
}

std::int32_t DayNumber(int year, int month, int day) {
  if (year < 50)
    year += 2000;
  else if (year < 100)
    year += 1900;
  // January and February count as months 13 and 14 of the year before.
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

bool FileExists(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  std::size_t sep = name.find_last_of("\\/");
  std::string_view last = sep == std::string_view::npos ? name : name.substr(sep + 1);
  if (last.empty()) return false;

  if (last.find_first_of("*?") == std::string_view::npos) {
    // A symbolic link counts as what it leads to: a dangling one is a
    // missing file, which the start-up offers to create.
    struct stat st;
    return stat(console::ResolvePath(name).c_str(), &st) == 0;
  }
  std::string dir;
  if (sep == std::string_view::npos)
    dir = ".";
  else if (sep == 0)
    dir = "/";
  else
    dir = console::ResolvePath(name.substr(0, sep));
  std::string entryName;
  return console::ScanDirectory(dir, [&](std::string_view entry) {
    // Entry names are matched as the program sees them, in code page 850.
    console::Utf8ToCp850(entry, entryName);
    return WildMatch(last, entryName);
  });
}

}  // namespace numutil
