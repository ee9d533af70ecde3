#include "starcat/csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>

#include "console/cp850.h"

namespace starcat {

namespace {

using formats::Real6;
using formats::StarRecord;

constexpr int NameMax = 16;
constexpr std::size_t RecordBytes = sizeof(StarRecord);

// The columns, in their order; the last one, raw, may be left out.
constexpr std::string_view Columns[] = {"record", "name", "dec1", "sha1", "dec2", "sha2", "raw"};
constexpr int AllColumns = 7;
constexpr int NumberColumn = 2;  // dec1; the four numbers follow in the order of the record
Real6 StarRecord::*const Numbers[] = {&StarRecord::Dec1, &StarRecord::Sha1, &StarRecord::Dec2,
                                      &StarRecord::Sha2};

// Two stored reals with the same value: equal bytes, or both zero (an
// exponent byte of 0 is zero whatever the other five bytes hold).
bool SameReal(const Real6& a, const Real6& b) { return a == b || (a[0] == 0 && b[0] == 0); }

// --- Export ---------------------------------------------------------------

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
    if (x != 0 && x < formats::Real6Limit && formats::DoubleToReal6(x) == target) return c;
  }
  return std::nullopt;
}

// A decimal as the shorter of its plain and its exponent form (the plain one
// when they are as long): "16.306", "0.0042", "1e-30", "1.701411834603e+38".
std::string DecimalText(Decimal d, bool negative) {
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
    plain += '.';
    plain += digits.substr(static_cast<std::size_t>(lead + 1));
  } else {
    plain += "0.";
    plain.append(static_cast<std::size_t>(-lead - 1), '0');
    plain += digits;
  }

  std::string exp = negative ? "-" : "";
  exp += digits[0];
  if (count > 1) {
    exp += '.';
    exp += digits.substr(1);
  }
  exp += lead < 0 ? "e-" : "e+";
  if (std::abs(lead) < 10) exp += '0';
  exp += std::to_string(std::abs(lead));
  return exp.size() < plain.size() ? exp : plain;
}

// The shortest decimal text that reads back as the stored value.
std::string NumberText(const Real6& r) {
  const double value = formats::Real6ToDouble(r);
  if (value == 0) return "0";
  const double v = std::fabs(value);
  const Real6 target = formats::DoubleToReal6(v);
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
  return DecimalText(*found, value < 0);
}

// A byte of a name as UTF-8: a control byte as the glyph that shows it on
// screen (so that no control character reaches the CSV), any other byte as
// its code page 850 character.
void AppendNameByte(std::string& out, char c) {
  auto b = static_cast<std::uint8_t>(c);
  std::string_view one(&c, 1);
  out += (b < 0x20 || b == 0x7F) ? console::GlyphsToUtf8(one) : console::Cp850ToUtf8(one);
}

std::string NameText(const StarRecord& r) {
  std::string out;
  for (char c : formats::CountedText(r.Name, NameMax)) AppendNameByte(out, c);
  return out;
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

constexpr char HexDigits[] = "0123456789abcdef";

// --- Import ---------------------------------------------------------------

bool Fail(CsvError& error, int line, int column, std::string_view what) {
  error.line = line;
  error.column = column;
  error.message = "ligne " + std::to_string(line) + ", colonne " + std::to_string(column) + " : ";
  error.message += what;
  return false;
}

struct Field {
  std::string text;
  int line;  // where the field begins
};

// RFC 4180 records, one row at a time: fields separated by commas, rows by
// CR LF or LF; a field in double quotes may hold commas, line ends and
// doubled quotes.
class Reader {
 public:
  enum class Got { Row, End, Error };

  explicit Reader(std::string_view text) : s_(text) {
    if (s_.starts_with("\xEF\xBB\xBF")) pos_ = 3;  // the byte order mark some spreadsheets write
  }

  Got Next(std::vector<Field>& row, CsvError& error) {
    row.clear();
    if (pos_ >= s_.size()) return Got::End;
    for (;;) {
      Field f{std::string(), line_};
      const int column = static_cast<int>(row.size()) + 1;
      if (pos_ < s_.size() && s_[pos_] == '"') {
        ++pos_;
        for (;;) {
          if (pos_ >= s_.size()) return Error(error, f.line, column, "guillemet fermant manquant");
          char c = s_[pos_++];
          if (c == '"') {
            if (pos_ < s_.size() && s_[pos_] == '"') {
              f.text += '"';
              ++pos_;
              continue;
            }
            break;
          }
          if (c == '\n') ++line_;
          f.text += c;
        }
      } else {
        std::size_t end = pos_;
        while (end < s_.size() && s_[end] != ',' && s_[end] != '"' && !LineEndAt(end)) ++end;
        if (end < s_.size() && s_[end] == '"')
          return Error(error, line_, column, "guillemet dans un champ sans guillemets");
        f.text.assign(s_.substr(pos_, end - pos_));
        pos_ = end;
      }
      row.push_back(std::move(f));
      if (pos_ >= s_.size()) return Got::Row;
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (LineEndAt(pos_)) {
        pos_ += s_[pos_] == '\r' ? 2 : 1;
        ++line_;
        return Got::Row;
      }
      return Error(error, line_, column, "caractère inattendu après le guillemet fermant");
    }
  }

 private:
  bool LineEndAt(std::size_t i) const {
    return s_[i] == '\n' || (s_[i] == '\r' && i + 1 < s_.size() && s_[i + 1] == '\n');
  }
  static Got Error(CsvError& error, int line, int column, std::string_view what) {
    Fail(error, line, column, what);
    return Got::Error;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// The byte of a character of a name: a control character as itself, a
// character of code page 850 as its byte, the glyph of a control byte (as
// the export writes it) as that byte.
std::optional<std::uint8_t> NameByte(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return static_cast<std::uint8_t>(cp);
  if (auto b = console::UnicodeToCp850(cp)) return b;
  for (int b = 1; b < 0x20; ++b)
    if (console::Cp850Glyph(static_cast<std::uint8_t>(b)) == cp)
      return static_cast<std::uint8_t>(b);
  return std::nullopt;
}

// The name's bytes, or the fault in French.
bool NameBytes(std::string_view text, std::string& bytes, std::string& fault) {
  bytes.clear();
  console::Utf8Decoder decoder;
  for (char c : text) {
    const auto got = decoder.Feed(static_cast<std::uint8_t>(c));
    if (got == console::Utf8Decoder::Result::More) continue;
    if (got != console::Utf8Decoder::Result::Char) {
      fault = "nom : UTF-8 invalide";
      return false;
    }
    const char32_t cp = decoder.CodePoint();
    auto b = NameByte(cp);
    if (!b) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
      fault = std::string("nom : caractère ") + hex + " absent du code page 850";
      return false;
    }
    bytes += static_cast<char>(*b);
  }
  if (decoder.Pending()) {
    fault = "nom : UTF-8 invalide";
    return false;
  }
  if (bytes.size() > NameMax) {
    fault = "nom de " + std::to_string(bytes.size()) + " caractères : 16 au plus";
    return false;
  }
  return true;
}

// A changed name: length 16, the text padded with blanks.
void StoreName(StarRecord& r, std::string_view bytes) {
  r.Name[0] = NameMax;
  for (std::size_t i = 0; i < NameMax; ++i)
    r.Name[1 + i] = i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : ' ';
}

// A number as a six-byte real, or the fault (after the column's name).
const char* ParseNumber(std::string_view text, Real6& out) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s[0] == '-' || s[0] == '+') return "nombre attendu";
  double x = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
  if (ec == std::errc::result_out_of_range) return "nombre hors des limites du réel de six octets";
  if (ec != std::errc() || end != s.data() + s.size()) return "nombre attendu";
  if (std::isnan(x)) return "NaN n'est pas admis";
  if (std::isinf(x)) return "nombre infini refusé";
  if (x >= formats::Real6Limit) return "nombre hors des limites du réel de six octets";
  out = formats::DoubleToReal6(negative ? -x : x);
  return nullptr;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool RawBytes(std::string_view text, StarRecord& r) {
  if (text.size() != 2 * RecordBytes) return false;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&r);
  for (std::size_t i = 0; i < RecordBytes; ++i) {
    int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

bool IsHeader(const std::vector<Field>& row, int& badColumn) {
  const int n = static_cast<int>(row.size());
  for (int i = 0; i < n && i < AllColumns; ++i)
    if (row[static_cast<std::size_t>(i)].text != Columns[i]) {
      badColumn = i + 1;
      return false;
    }
  if (n < AllColumns - 1 || n > AllColumns) {
    badColumn = n < AllColumns ? n + 1 : AllColumns + 1;
    return false;
  }
  return true;
}

}  // namespace

std::string ExportCsv(const std::vector<StarRecord>& records) {
  std::string out = "record,name,dec1,sha1,dec2,sha2,raw\r\n";
  out.reserve(out.size() + records.size() * 160);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const StarRecord& r = records[i];
    out += std::to_string(i);
    out += ',';
    AppendQuoted(out, NameText(r));
    for (auto field : Numbers) {
      out += ',';
      out += NumberText(r.*field);
    }
    out += ',';
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r);
    for (std::size_t k = 0; k < RecordBytes; ++k) {
      out += HexDigits[bytes[k] >> 4];
      out += HexDigits[bytes[k] & 0x0F];
    }
    out += "\r\n";
  }
  return out;
}

bool ImportCsv(std::string_view text, std::vector<StarRecord>& records, CsvError& error) {
  records.clear();
  Reader reader(text);
  std::vector<Field> row;
  Reader::Got got = reader.Next(row, error);
  if (got == Reader::Got::Error) return false;
  int badColumn = 1;
  if (got == Reader::Got::End || !IsHeader(row, badColumn))
    return Fail(error, 1, badColumn,
                "en-tête absent : record,name,dec1,sha1,dec2,sha2 attendu, avec raw ou sans");
  const int columns = static_cast<int>(row.size());

  std::string name;
  std::string fault;
  while ((got = reader.Next(row, error)) == Reader::Got::Row) {
    const int line = row[0].line;
    const int n = static_cast<int>(row.size());
    if (n != columns)
      return Fail(error, line, std::min(n, columns) + 1,
                  std::to_string(n) + (n == 1 ? " colonne" : " colonnes") + " au lieu de " +
                      std::to_string(columns));

    // record: the row's place, counted from 0
    const std::string& number = row[0].text;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || number[0] < '0' || number[0] > '9' ||
        end != number.data() + number.size())
      return Fail(error, line, 1, "numéro d'enregistrement attendu");
    if (ec != std::errc() || value != records.size())
      return Fail(
          error, line, 1,
          "enregistrement hors d'ordre : numéro " + std::to_string(records.size()) + " attendu");

    if (!NameBytes(row[1].text, name, fault)) return Fail(error, row[1].line, 2, fault);
    Real6 reals[4];
    for (int k = 0; k < 4; ++k) {
      const Field& f = row[static_cast<std::size_t>(NumberColumn + k)];
      if (const char* bad = ParseNumber(f.text, reals[k]))
        return Fail(error, f.line, NumberColumn + k + 1,
                    std::string(Columns[NumberColumn + k]) + " : " + bad);
    }

    StarRecord r{};
    const bool hasRaw = columns == AllColumns && !row[AllColumns - 1].text.empty();
    if (hasRaw && !RawBytes(row[AllColumns - 1].text, r))
      return Fail(error, row[AllColumns - 1].line, AllColumns,
                  "raw : 82 chiffres hexadécimaux attendus");
    // The raw bytes stand, but for the columns that say otherwise than
    // they do: a name whose text is not the one the export writes for them,
    // a number of another value.
    if (!hasRaw || NameText(r) != row[1].text) StoreName(r, name);
    for (int k = 0; k < 4; ++k)
      if (!hasRaw || !SameReal(reals[k], r.*Numbers[k])) r.*Numbers[k] = reals[k];
    records.push_back(r);
  }
  return got == Reader::Got::End;
}

}  // namespace starcat
