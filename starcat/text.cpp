#include "starcat/text.h"

#include <fmt/format.h>

#include <cmath>
#include <ostream>

#include "console/cp850.h"
#include "console/text.h"
#include "units/units.h"

namespace starcat {

namespace {

std::string Unshown(int width) {
  return std::string(static_cast<std::size_t>(width - 1), ' ') + "?";
}

// Degrees and minutes ("-5°30.0′"), the degrees with their sign
// right-aligned in `width` places ("  -5°30.0′").
std::string Aligned(const std::string& degMin, std::size_t width) {
  const std::size_t sign = degMin.find("°");
  return std::string(sign < width ? width - sign : 0, ' ') + degMin;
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

std::string Fixed(double x, int decimals) { return fmt::format("{:.{}f}", x, decimals); }
std::string Signed(double x, int decimals, int width) {
  return fmt::format("{:>+{}.{}f}", x, width, decimals);
}

// The columns of a listing keep their widths whatever a record holds: a
// value too large for its column (or not a number) shows as "?" in it.

// "258°25.9′": degrees and minutes to 0.1′, degrees right-aligned, 9
// columns (10 with a minus sign).
std::string ShaText(double sha) {
  if (!std::isfinite(sha) || sha <= -99.5 || sha >= 999.5) return Unshown(9);
  return Aligned(units::DegMin(sha, 1, 1), 3);
}

// "S 16°45.0′", 10 columns.
std::string DecText(double dec) {
  if (!std::isfinite(dec) || std::fabs(dec) >= 99.5) return Unshown(10);
  // A minus sign for a declination south that does not round to zero.
  std::string text = units::DegMin(dec, 1, 1);
  const bool south = text[0] == '-';
  if (south) text.erase(0, 1);
  return (south ? "S " : "N ") + Aligned(text, 2);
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
