#include "starcat/report.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "console/cp850.h"
#include "console/text.h"

namespace starcat {

namespace {

// Tenths of a minute of arc, rounded.
long long Tenths(double degrees) { return std::llround(std::fabs(degrees) * 600.0); }

std::string Unshown(int width) {
  return std::string(static_cast<std::size_t>(width - 1), ' ') + "?";
}

}  // namespace

void Print(Output& io, std::ostream& to, const std::string& utf8) {
  to << console::Shown(utf8, io.utf8);
}

// A count and its noun in agreement: "0 enregistrement", "1 octet",
// "2 octets" (in French, 0 and 1 take the singular).
std::string Count(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n < 2 ? one : many);
}
void Say(Output& io, const std::string& line) { Print(io, io.out, line + "\n"); }
void Complain(Output& io, const std::string& message) {
  Print(io, io.err, "starcat : " + message + "\n");
}

std::string Fixed(double x, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  return buf;
}
std::string Signed(double x, int decimals, int width) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%+*.*f", width, decimals, x);
  return buf;
}

// The columns of a listing keep their widths whatever a record holds: a
// value too large for its column (or not a number) shows as "?" in it.

// "258°25.9′": degrees and minutes to 0.1′, degrees right-aligned, 9
// columns (10 with a minus sign).
std::string ShaText(double sha) {
  if (!std::isfinite(sha) || sha <= -99.5 || sha >= 999.5) return Unshown(9);
  long long t = Tenths(sha);
  // The degrees with their sign, right-aligned in the three places.
  const std::string degrees = (sha < 0 && t > 0 ? "-" : "") + std::to_string(t / 600);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%3s°%02lld.%lld′", degrees.c_str(), (t % 600) / 10, t % 10);
  return buf;
}

// "S 16°45.0′", 10 columns.
std::string DecText(double dec) {
  if (!std::isfinite(dec) || std::fabs(dec) >= 99.5) return Unshown(10);
  long long t = Tenths(dec);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%c %2lld°%02lld.%lld′", dec < 0 && t > 0 ? 'S' : 'N', t / 600,
                (t % 600) / 10, t % 10);
  return buf;
}

// A signed number with two decimals in at least `width` columns, or "?" in
// them when it would take more.
std::string RateText(double x, int width) {
  std::string text = std::isfinite(x) && std::fabs(x) < 1e6 ? Signed(x, 2, width) : "";
  return text.empty() || static_cast<int>(text.size()) > width ? Unshown(width) : text;
}

// The name as the screen shows it, padded to 16 columns.
std::string NameColumn(const formats::StarRecord& r) {
  std::string text = formats::CountedText(r.Name, formats::StarNameMax);
  std::string shown = console::GlyphsToUtf8(text);
  return shown + std::string(formats::StarNameMax - text.size(), ' ');
}

std::string NumberColumn(std::size_t n, std::size_t count) {
  std::string s = std::to_string(n);
  std::size_t width = std::to_string(count > 0 ? count - 1 : 0).size();
  return s + std::string(width - s.size(), ' ');
}

}  // namespace starcat
