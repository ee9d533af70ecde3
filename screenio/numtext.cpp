// Number text: the fixed-decimal formatters of the numeric field and the
// tolerant reader of a field's text.
#include <fmt/format.h>

#include <cmath>
#include <string>

#include "console/console.h"
#include "console/cp850.h"
#include "numutil/numutil.h"
#include "screenio/screenio.h"

namespace screenio {

namespace {

constexpr std::size_t MaxText = 255;
constexpr double TwoTo31 = 0x1p31;
// Largest magnitude of the six-byte real: (2 - 2^-39) * 2^126.
constexpr double Real6Max = (2.0 - 0x1p-39) * 0x1p126;

}  // namespace

std::string PadLeft(std::string_view s, std::uint8_t width, char fill) {
  std::string t(width, fill);
  t.append(s.substr(0, MaxText));
  if (t.size() > MaxText) t.resize(MaxText);
  if (s.size() >= t.size()) return {};
  return t.substr(s.size(), width);
}

console::Result<std::string> FormatFixed(double x, std::uint8_t decimals) {
  constexpr console::Failure Invalid{console::ErrInvalidFloatOp, 0};
  if (decimals == 0) {
    const double r = std::round(x);  // halves away from zero
    if (!(std::fabs(r) < TwoTo31)) return Invalid;
    return fmt::format("{}", static_cast<long>(r));
  }
  const double a = std::fabs(x);
  if (decimals > 9 || !(a < TwoTo31)) return Invalid;
  // 64-bit so that the carry of 2^31 - 1 + 1 stays exact.
  std::int64_t ip = static_cast<std::int32_t>(a);
  const console::Result<double> scale = numutil::PowerOfTen(decimals);
  if (!scale) return scale.Error();
  const std::int64_t m = std::llround(*scale);
  std::int64_t f = std::llround((a - static_cast<double>(ip)) * static_cast<double>(m));
  if (f == m) {
    ++ip;
    f = 0;
  }
  return fmt::format("{}{}.{:0{}}", x < 0 ? "-" : "", ip, f, static_cast<int>(decimals));
}

namespace {

// A number's text with blanks in front up to width characters; never cut.
console::Result<std::string> Widened(console::Result<std::string> s, std::uint8_t width) {
  if (s && s->size() < width) return PadLeft(*s, width, ' ');
  return s;
}

}  // namespace

console::Result<std::string> FormatFixedWidth(double x, std::uint8_t width, std::uint8_t decimals) {
  return Widened(FormatFixed(x, decimals), width);
}

console::Result<std::string> FormatSigned(double x, std::uint8_t decimals) {
  console::Result<std::string> s = FormatFixed(x, decimals);
  if (s && !(x < 0)) return "+" + *s;
  return s;
}

console::Result<std::string> FormatSignedWidth(double x, std::uint8_t width,
                                               std::uint8_t decimals) {
  return Widened(FormatSigned(x, decimals), width);
}

std::string YesNoText(std::uint8_t answer) { return answer != 0 ? "Oui" : "Non"; }

// Fraction digits are weighted by a divisor that starts at 10 and grows ten
// times per digit. It is kept as a double: exact up to 10^22, so digits past
// the ninth (where a 32-bit divisor would end) keep their true weight.
console::Result<double> ParseNumber(std::string_view s) {
  const std::size_t n = s.size();
  std::size_t start = 0;
  while (start < n && !console::IsAsciiDigit(s[start]) && s[start] != '.') ++start;
  if (start == n) return 0.0;

  double v = 0;
  std::size_t i = start;
  for (; i < n && console::IsAsciiDigit(s[i]); ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > Real6Max) return console::Failure{console::ErrFloatOverflow, 0};
  }
  if (i < n && s[i] == '.') {
    double divisor = 10;
    for (++i; i < n && console::IsAsciiDigit(s[i]); ++i) {
      v += (s[i] - '0') / divisor;
      divisor *= 10;
    }
  }
  const std::size_t minus = s.find('-');
  if (minus != std::string_view::npos && minus < start && v != 0) v = -v;
  return v;
}

}  // namespace screenio
