// Number text: the tolerant reader of a field's text and the formatters.
// ParseNumber is compared with std::from_chars on the same digits; the
// fixed-decimal formatters are read back with std::from_chars and must lie
// within half a unit of their last decimal; the listing's RealFixedText is
// compared with a rounding done on the exact decimal expansion that printf
// gives of the double.
#include <charconv>
#include <cmath>

#include "formats/formats.h"
#include "fuzz_common.h"
#include "screenio/screenio.h"

namespace {

using sxt_fuzz::Num;
using sxt_fuzz::Show;

constexpr double Real6Max = (2.0 - 0x1p-39) * 0x1p126;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

double FromChars(std::string_view digits) {
  double v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec == std::errc::result_out_of_range)
    return std::strtod(std::string(digits).c_str(), nullptr);
  SXT_CHECK(ec == std::errc() && end == digits.data() + digits.size(),
            "from_chars refused " + Show(digits));
  return v;
}

// What a number-text function gave into `into`: its error number, 0 when
// there is a value.
template <typename T>
int Take(const console::Result<T>& got, T& into) {
  if (got) into = *got;
  return got.Code();
}

void CheckParse(std::string_view s) {
  double v = 0;
  int code = -1;
  // The reader never ends the run: a failure is its value.
  sxt_fuzz::Outcome o = sxt_fuzz::Run([&] { code = Take(screenio::ParseNumber(s), v); });
  SXT_CHECK(o.returned, Show(s) + " ended the run with " + std::to_string(o.exitCode));

  std::size_t start = 0;
  while (start < s.size() && !IsDigit(s[start]) && s[start] != '.') ++start;
  double expected = 0, integerPart = 0;
  if (start < s.size()) {
    std::size_t i = start;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i > start) integerPart = FromChars(s.substr(start, i - start));
    std::string number(s.substr(start, i - start));
    if (i < s.size() && s[i] == '.') {
      std::size_t j = i + 1;
      while (j < s.size() && IsDigit(s[j])) ++j;
      number = "0" + number + "." + std::string(s.substr(i + 1, j - i - 1)) + "0";
    }
    if (!number.empty()) expected = FromChars(number);
    std::size_t minus = s.find('-');
    if (minus < start) expected = -expected;
  }

  if (integerPart > Real6Max * (1 + 1e-12)) {
    SXT_CHECK(code == 205, Show(s) + " gave " + Num(v) + ", error " + std::to_string(code));
    return;
  }
  if (integerPart >= Real6Max * (1 - 1e-12) && code == 205) return;
  SXT_CHECK(code == 0, Show(s) + " failed with " + std::to_string(code));
  SXT_CHECK(std::fabs(v - expected) <= 1e-12 * std::fabs(expected) + 1e-300,
            Show(s) + " gave " + Num(v) + ", expected " + Num(expected));
  if (v == 0) SXT_CHECK(!std::signbit(v), Show(s) + " gave -0");
}

// FormatFixed: x rounded to d decimals, "-" for a negative x (with d = 0: for
// a negative rounded value), no leading zeros; 207 beyond 2^31.
void CheckFixed(double x, std::uint8_t d) {
  std::string text;
  int code = -1;
  sxt_fuzz::Outcome o = sxt_fuzz::Run([&] { code = Take(screenio::FormatFixed(x, d), text); });
  SXT_CHECK(o.returned, Num(x) + " d=" + std::to_string(d) + " exit " + std::to_string(o.exitCode));
  const double rounded = std::round(x);
  const bool tooBig = d == 0 ? !(std::fabs(rounded) < 0x1p31) : !(std::fabs(x) < 0x1p31) || d > 9;
  if (tooBig) {
    SXT_CHECK(code == 207, Num(x) + " d=" + std::to_string(d) + " gave " + Show(text));
    return;
  }
  SXT_CHECK(code == 0, Num(x) + " d=" + std::to_string(d) + " error " + std::to_string(code));
  const std::string what = Num(x) + " d=" + std::to_string(d) + " gave \"" + Show(text) + "\"";

  const bool minus = !text.empty() && text[0] == '-';
  SXT_CHECK(minus == (d == 0 ? rounded < 0 : x < 0), what);
  std::string_view body(text);
  body.remove_prefix(minus ? 1 : 0);
  std::size_t point = body.find('.');
  std::string_view integer = body.substr(0, point);
  SXT_CHECK(!integer.empty() && (integer.size() == 1 || integer[0] != '0'), what);
  for (char c : integer) SXT_CHECK(IsDigit(c), what);
  if (d == 0) {
    SXT_CHECK(point == std::string_view::npos, what);
    SXT_CHECK(FromChars(integer) == std::fabs(rounded), what);
    return;
  }
  SXT_CHECK(point != std::string_view::npos && body.size() - point - 1 == d, what);
  for (char c : body.substr(point + 1)) SXT_CHECK(IsDigit(c), what);
  const double shown = FromChars(body);
  const double a = std::fabs(x);
  SXT_CHECK(std::fabs(shown - a) <= 0.5 * std::pow(10.0, -d) * (1 + 1e-6) + a * 0x1p-48, what);
}

void CheckWidths(double x, std::uint8_t w, std::uint8_t d) {
  if (!(std::fabs(x) < 0x1p31) || d > 9) return;  // CheckFixed covers the refusals
  std::string fixed, fixedW, sign, signW;
  int codes[4] = {-1, -1, -1, -1};
  sxt_fuzz::Outcome o = sxt_fuzz::Run([&] {
    codes[0] = Take(screenio::FormatFixed(x, d), fixed);
    codes[1] = Take(screenio::FormatFixedWidth(x, w, d), fixedW);
    codes[2] = Take(screenio::FormatSigned(x, d), sign);
    codes[3] = Take(screenio::FormatSignedWidth(x, w, d), signW);
  });
  SXT_CHECK(o.returned, Num(x) + " exit " + std::to_string(o.exitCode));
  // d = 0 and a value that rounds to 2^31: CheckFixed's case; all four fail alike.
  for (int code : codes)
    SXT_CHECK(code == codes[0], Num(x) + " w=" + std::to_string(w) + " d=" + std::to_string(d));
  if (codes[0] != 0) return;
  const std::string what = Num(x) + " w=" + std::to_string(w) + " d=" + std::to_string(d);
  SXT_CHECK(sign == (x < 0 ? fixed : "+" + fixed), what + " signed \"" + sign + "\"");
  for (const auto& [plain, wide] : {std::pair{&fixed, &fixedW}, std::pair{&sign, &signW}}) {
    // PadLeft works within 255 characters: from there on the fill pushes
    // the text out (no field of the system is that wide).
    if (plain->size() + w > 255) continue;
    SXT_CHECK(wide->size() == std::max<std::size_t>(plain->size(), w), what + " \"" + *wide + "\"");
    SXT_CHECK(wide->ends_with(*plain), what + " \"" + *wide + "\"");
    SXT_CHECK(wide->find_first_not_of(' ') == wide->size() - plain->size(), what);
  }
}

void CheckPadLeft(std::string_view s, std::uint8_t w, char fill) {
  std::string r = screenio::PadLeft(s, w, fill);
  const std::string what =
      "PadLeft(\"" + Show(s) + "\", " + std::to_string(w) + ") = \"" + Show(r) + "\"";
  SXT_CHECK(r.size() <= w, what);
  if (s.size() + w <= 255) {
    if (s.size() <= w)
      SXT_CHECK(r == std::string(w - s.size(), fill) + std::string(s), what);
    else
      SXT_CHECK(r == s.substr(s.size() - w), what);
  }
}

// The listing's rounding, done on the exact decimal digits of |x|: keep the
// digits down to the place 10^p, p = max(-decimals, e - 10) for a leading
// digit at 10^e, and round half up on the first digit dropped.
std::string ReferenceFixedText(double x, int width, int decimals) {
  static char exact[1200];
  std::snprintf(exact, sizeof exact, "%.1100e", std::fabs(x));
  std::string digits(1, exact[0]);
  const char* e = std::strchr(exact, 'e');
  digits.append(exact + 2, static_cast<std::size_t>(e - (exact + 2)));
  const int e10 = x == 0 ? 0 : std::atoi(e + 1);
  const int p = std::max(-decimals, e10 - 10);
  const int keep = e10 - p + 1;  // digits of |x| at places 10^e10 .. 10^p
  std::uint64_t n = 0;
  for (int i = 0; i < keep; ++i) n = n * 10 + static_cast<std::uint64_t>(digits[i] - '0');
  if (keep >= 0 && keep < static_cast<int>(digits.size()) && digits[keep] >= '5') ++n;
  if (x == 0) n = 0;

  std::string text = x < 0 ? "-" : "";
  std::string nd = std::to_string(n);
  if (p >= 0) {
    text += nd;
    if (n != 0) text += std::string(p, '0');
    if (decimals > 0) text += "." + std::string(decimals, '0');
  } else {
    const int places = -p;
    if (static_cast<int>(nd.size()) <= places) nd = std::string(places + 1 - nd.size(), '0') + nd;
    text += nd.substr(0, nd.size() - places) + "." + nd.substr(nd.size() - places) +
            std::string(decimals - places, '0');
  }
  if (static_cast<int>(text.size()) < width) text = std::string(width - text.size(), ' ') + text;
  return text;
}

void CheckRealFixedText(double x, int width, int decimals) {
  std::string got = formats::RealFixedText(x, width, decimals);
  if (!std::isfinite(x)) return;
  std::string want = ReferenceFixedText(x, width, decimals);
  SXT_CHECK(got == want, "RealFixedText(" + Num(x) + ", " + std::to_string(width) + ", " +
                             std::to_string(decimals) + ") = \"" + got + "\", expected \"" + want +
                             "\"");
}

// A value for the formatters: any double, a stored six-byte real, or a
// decimal fraction (where the halves are).
double Value(sxt_fuzz::Input& in) {
  switch (in.Byte() % 3) {
    case 0:
      return in.AnyDouble();
    case 1: {
      formats::Real6 r{};
      for (auto& b : r) b = in.Byte();
      return formats::Real6ToDouble(r);
    }
    default: {
      auto n = static_cast<double>(in.Bytes(5));
      double x = n / std::pow(10.0, in.Byte() % 16);
      return in.Byte() & 1 ? -x : x;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sxt_test::ScriptedPlatform machine;
  console::Install(machine);
  sxt_fuzz::Input in(data, size);
  switch (in.Byte() % 4) {
    case 0:  // the whole rest is a field's text
      CheckParse(in.Rest());
      break;
    case 1:
      while (in.Left() > 0) {
        double x = Value(in);
        std::uint8_t d = in.Byte();
        std::uint8_t w = in.Byte();
        CheckFixed(x, d % 12 == 11 ? d : d % 10);
        CheckWidths(x, w, d % 10);
      }
      break;
    case 2: {
      std::uint8_t w = in.Byte();
      char fill = static_cast<char>(in.Byte());
      CheckPadLeft(in.Rest(), w, fill);
      break;
    }
    default:
      while (in.Left() > 0) {
        double x = Value(in);
        int decimals = in.Byte() % 12;
        int width = in.Byte() % 24;
        CheckRealFixedText(x, width, decimals);
      }
      break;
  }
  return 0;
}
