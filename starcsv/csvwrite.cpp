// The star catalogue written as CSV: the shortest decimal that reads back as
// each stored number, names as UTF-8, the record's bytes in hex.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>

#include "console/cp850.h"
#include "console/result.h"
#include "starcsv/csv.h"
#include "starcsv/csv_internal.h"

namespace starcsv {

using namespace detail;

namespace {

// A decimal: digits * 10^scale.
struct Decimal {
  std::uint64_t digits;
  int scale;
};

// A decimal of at most p significant digits, nearest to v first, that reads
// back (decimal -> nearest double -> nearest six-byte real) as the nonzero
// magnitude v stored as target, if there is one. The decimals that read back
// as target form an interval around v, so it holds one when it holds the
// p-digit decimal just below v or the one just above.
std::optional<Decimal> ReadsBackWithDigits(double v, const Real6& target, int p) {
  char text[40];
  auto done = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, p - 1);
  // text: d[.ddd]e(+|-)xx, the p digits of v rounded to the nearest
  std::string_view t(text, static_cast<std::size_t>(done.ptr - text));
  std::size_t e = t.find('e');
  std::uint64_t n = 0;
  for (char c : t.substr(0, e))
    if (c != '.') n = n * 10 + static_cast<std::uint64_t>(c - '0');
  std::string_view exponent = t.substr(e + 1);
  if (exponent[0] == '+') exponent.remove_prefix(1);
  int exp10 = 0;
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), exp10);
  const int scale = exp10 - (p - 1);  // v ~ n * 10^scale

  std::uint64_t power = 1;
  for (int i = 1; i < p; ++i) power *= 10;
  // The neighbour below 10^k lies on the finer grid of the decade below.
  const Decimal candidates[] = {
      {n, scale},
      {n + 1, scale},
      n == power ? Decimal{power * 10 - 1, scale - 1} : Decimal{n - 1, scale}};
  for (const Decimal& c : candidates) {
    char decimal[48];
    char* end = std::to_chars(decimal, decimal + 24, c.digits).ptr;
    *end++ = 'e';
    end = std::to_chars(end, decimal + sizeof decimal, c.scale).ptr;
    double x = 0;
    std::from_chars(decimal, end, x);
    if (x == 0) continue;
    const console::Result<Real6> back = formats::DoubleToReal6(x);  // fails beyond the range
    if (back && *back == target) return c;
  }
  return std::nullopt;
}

// A decimal written plainly, never with an exponent, so that a spreadsheet
// reads it back as the same number: "16.306", "0.0008", "0.000000000001".
std::string DecimalText(Decimal d, bool negative, char decimalMark) {
  while (d.digits % 10 == 0) {
    d.digits /= 10;
    ++d.scale;
  }
  const std::string digits = std::to_string(d.digits);
  const int count = static_cast<int>(digits.size());
  const int lead = count - 1 + d.scale;  // the power of ten of the first digit

  std::string plain = negative ? "-" : "";
  if (d.scale >= 0) {
    plain += digits;
    plain.append(static_cast<std::size_t>(d.scale), '0');
  } else if (lead >= 0) {
    plain += digits.substr(0, static_cast<std::size_t>(lead + 1));
    plain += decimalMark;
    plain += digits.substr(static_cast<std::size_t>(lead + 1));
  } else {
    plain += '0';
    plain += decimalMark;
    plain.append(static_cast<std::size_t>(-lead - 1), '0');
    plain += digits;
  }
  return plain;
}

// The shortest decimal text that reads back as the stored value.
std::string NumberText(const Real6& r, char decimalMark) {
  const double value = formats::Real6ToDouble(r);
  if (value == 0) return "0";
  const double v = std::fabs(value);
  const Real6 target = *formats::DoubleToReal6(v);  // a six-byte real's value: it converts
  // 17 digits always read back (they give the double itself); fewer digits
  // that do keep doing so with more, so the fewest are found by halving.
  int lo = 1, hi = 17;
  std::optional<Decimal> found;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (auto d = ReadsBackWithDigits(v, target, mid)) {
      found = d;
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  if (!found) found = ReadsBackWithDigits(v, target, hi);
  return DecimalText(*found, value < 0, decimalMark);
}

// A byte of a name as UTF-8: a control byte as the glyph that shows it on
// screen (so that no control character reaches the CSV), any other byte as
// its code page 850 character.
void AppendNameByte(std::string& out, char c) {
  auto b = static_cast<std::uint8_t>(c);
  std::string_view one(&c, 1);
  out += (b < 0x20 || b == 0x7F) ? console::GlyphsToUtf8(one) : console::Cp850ToUtf8(one);
}

}  // namespace

std::string detail::NameText(const StarRecord& r) {
  std::string out;
  for (char c : formats::CountedText(r.Name, NameMax)) AppendNameByte(out, c);
  return out;
}

namespace {

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

constexpr char HexDigits[] = "0123456789abcdef";

}  // namespace

std::string CsvHeader(CsvDialect dialect) {
  std::string out;
  for (int k = 0; k < AllColumns; ++k) {
    if (k) out += dialect.separator;
    out += Columns[k];
  }
  return out + "\r\n";
}

void AppendCsvRow(std::string& out, std::size_t number, const StarRecord& r, CsvDialect dialect) {
  out += std::to_string(number);
  out += dialect.separator;
  AppendQuoted(out, NameText(r));
  for (auto field : Numbers) {
    out += dialect.separator;
    out += NumberText(r.*field, dialect.decimal);
  }
  out += dialect.separator;
  out += 'x';
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r);
  for (std::size_t k = 0; k < RecordBytes; ++k) {
    out += HexDigits[bytes[k] >> 4];
    out += HexDigits[bytes[k] & 0x0F];
  }
  out += "\r\n";
}

std::string ExportCsv(const std::vector<StarRecord>& records, CsvDialect dialect) {
  std::string out = CsvHeader(dialect);
  out.reserve(out.size() + records.size() * 160);
  for (std::size_t i = 0; i < records.size(); ++i) AppendCsvRow(out, i, records[i], dialect);
  return out;
}

}  // namespace starcsv
