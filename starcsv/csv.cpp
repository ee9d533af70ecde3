// The star catalogue read from CSV: the text a piece at a time (UTF-8, else
// Windows-1252), RFC 4180 rows in either dialect, each row checked into a record.
#include "starcsv/csv.h"

#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>

#include "console/cp850.h"
#include "console/result.h"
#include "starcsv/csv_internal.h"

namespace starcsv {

using namespace detail;

namespace {

constexpr int NumberColumn = 2;  // dec1; the four numbers follow in the order of the record

// Two stored reals with the same value: equal bytes, or both zero (an
// exponent byte of 0 is zero whatever the other five bytes hold).
bool SameReal(const Real6& a, const Real6& b) { return a == b || (a[0] == 0 && b[0] == 0); }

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

// The CSV's text, UTF-8, read a piece at a time from its input: what has
// been read and passed over is let go, so memory follows the longest field,
// not the file. Bytes that are not UTF-8 are taken as Windows-1252.
class Stream {
 public:
  Stream(CsvInput& input, bool windows1252) : input_(input), windows1252_(windows1252) {}

  // The byte k places ahead, or -1 past the end.
  int Peek(std::size_t k = 0) {
    while (pos_ + k >= buf_.size() && Fill()) {
    }
    return pos_ + k < buf_.size() ? static_cast<unsigned char>(buf_[pos_ + k]) : -1;
  }
  void Skip(std::size_t n = 1) { pos_ += n; }
  bool AtEnd() { return Peek() < 0; }

 private:
  bool Fill() {
    if (pos_ > 0) {
      buf_.erase(0, pos_);
      pos_ = 0;
    }
    std::string piece;
    if (!input_.More(piece)) return false;
    if (first_) {  // a byte order mark in front, whatever the pieces
      while (piece.size() < 3 && input_.More(piece)) {
      }
      if (piece.starts_with("\xEF\xBB\xBF")) piece.erase(0, 3);
      first_ = false;
    }
    buf_ += windows1252_ ? FromWindows1252(piece) : piece;
    return true;
  }
  // Each byte is one character in that code page: the pieces convert apart.
  static std::string FromWindows1252(const std::string& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cp1252 = ucnv_open("windows-1252", &status);
    if (U_FAILURE(status)) return bytes;
    icu::UnicodeString unicode(bytes.data(), static_cast<int32_t>(bytes.size()), cp1252, status);
    ucnv_close(cp1252);
    if (U_FAILURE(status)) return bytes;
    std::string out;
    unicode.toUTF8String(out);
    return out;
  }

  CsvInput& input_;
  bool windows1252_;
  bool first_ = true;
  std::string buf_;
  std::size_t pos_ = 0;
};

// A field or a row beyond these is no export's: refused, so that a file
// without a closing quote is not held whole.
constexpr std::size_t FieldMax = 4096;
constexpr std::size_t RowFieldsMax = 64;

// RFC 4180 records, one row at a time: fields separated by commas (or the
// dialect's separator), rows by CR LF or LF; a field in double quotes may
// hold separators, line ends and doubled quotes.
class Reader {
 public:
  enum class Got { Row, End, Error };

  Reader(Stream& in, char separator) : in_(in), separator_(separator) {}

  Got Next(std::vector<Field>& row, CsvError& error) {
    row.clear();
    if (in_.AtEnd()) return Got::End;
    for (;;) {
      Field f{std::string(), line_};
      const int column = static_cast<int>(row.size()) + 1;
      if (row.size() == RowFieldsMax) return Error(error, line_, column, "plus de 64 colonnes");
      if (in_.Peek() == '"') {
        in_.Skip();
        for (;;) {
          const int c = in_.Peek();
          if (c < 0) return Error(error, f.line, column, "guillemet fermant manquant");
          in_.Skip();
          if (c == '"') {
            if (in_.Peek() == '"') {
              f.text += '"';
              in_.Skip();
              continue;
            }
            break;
          }
          if (c == '\n') ++line_;
          f.text += static_cast<char>(c);
          if (f.text.size() > FieldMax) return Error(error, f.line, column, "champ trop long");
        }
      } else {
        for (int c; (c = in_.Peek()) >= 0 && c != separator_ && c != '"' && !LineEndHere();) {
          f.text += static_cast<char>(c);
          in_.Skip();
          if (f.text.size() > FieldMax) return Error(error, f.line, column, "champ trop long");
        }
        if (in_.Peek() == '"')
          return Error(error, line_, column, "guillemet dans un champ sans guillemets");
      }
      row.push_back(std::move(f));
      if (in_.AtEnd()) return Got::Row;
      if (in_.Peek() == separator_) {
        in_.Skip();
        continue;
      }
      if (LineEndHere()) {
        in_.Skip(in_.Peek() == '\r' ? 2 : 1);
        ++line_;
        return Got::Row;
      }
      return Error(error, line_, column, "caractère inattendu après le guillemet fermant");
    }
  }

  // Passes over line ends; true when nothing else follows.
  bool OnlyLineEndsLeft() {
    for (int c; (c = in_.Peek()) == '\r' || c == '\n';) in_.Skip();
    return in_.AtEnd();
  }

 private:
  bool LineEndHere() {
    const int c = in_.Peek();
    return c == '\n' || (c == '\r' && in_.Peek(1) == '\n');
  }
  static Got Error(CsvError& error, int line, int column, std::string_view what) {
    Fail(error, line, column, what);
    return Got::Error;
  }

  Stream& in_;
  int separator_;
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
console::Result<std::string, console::Message> NameBytes(std::string_view text) {
  const console::Message NotUtf8{"nom : UTF-8 invalide"};
  std::string bytes;
  console::Utf8Decoder decoder;
  for (char c : text) {
    const auto got = decoder.Feed(static_cast<std::uint8_t>(c));
    if (got == console::Utf8Decoder::Result::More) continue;
    if (got != console::Utf8Decoder::Result::Char) return NotUtf8;
    const char32_t cp = decoder.CodePoint();
    auto b = NameByte(cp);
    if (!b) {
      return console::Message{fmt::format("nom : caractère U+{:04X} absent du code page 850",
                                          static_cast<unsigned>(cp))};
    }
    bytes += static_cast<char>(*b);
  }
  if (decoder.Pending()) return NotUtf8;
  if (bytes.size() > NameMax)
    return console::Message{"nom de " + std::to_string(bytes.size()) + " caractères : 16 au plus"};
  return bytes;
}

// A number as a six-byte real, or the fault (after the column's name).
// In the French dialect the decimal mark is a comma (a point is read too).
console::Result<Real6, console::Message> ParseNumber(std::string_view text, char decimalMark) {
  const console::Message NotANumber{"nombre attendu"};
  const console::Message OutOfRange{"nombre hors des limites du réel de six octets"};
  std::string pointed(text);
  if (decimalMark != '.') {
    const std::size_t mark = pointed.find(decimalMark);
    if (mark != std::string::npos && pointed.find('.') == std::string::npos) pointed[mark] = '.';
  }
  std::string_view s = pointed;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s[0] == '-' || s[0] == '+') return NotANumber;
  double x = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
  if (ec == std::errc::result_out_of_range) return OutOfRange;
  if (ec != std::errc() || end != s.data() + s.size()) return NotANumber;
  if (std::isnan(x)) return console::Message{"NaN n'est pas admis"};
  if (std::isinf(x)) return console::Message{"nombre infini refusé"};
  // A finite number fails only beyond the six-byte real's range.
  const console::Result<Real6> real = formats::DoubleToReal6(negative ? -x : x);
  if (!real) return OutOfRange;
  return *real;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The "x" form that export writes, or the bare digits of earlier exports.
bool RawBytes(std::string_view text, StarRecord& r) {
  if (text.size() == 2 * RecordBytes + 1 && (text[0] == 'x' || text[0] == 'X'))
    text.remove_prefix(1);
  if (text.size() != 2 * RecordBytes) return false;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&r);
  for (std::size_t i = 0; i < RecordBytes; ++i) {
    int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

// Where each column is in the rows: the header's names, in any order and
// case; raw may be left out. False with the 1-based column at fault.
bool ReadHeader(const std::vector<Field>& row, int (&where)[AllColumns], int& badColumn) {
  for (int& w : where) w = -1;
  for (std::size_t i = 0; i < row.size(); ++i) {
    std::string name = row[i].text;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int k = 0;
    while (k < AllColumns && Columns[k] != name) ++k;
    if (k == AllColumns || where[k] >= 0) {
      badColumn = static_cast<int>(i) + 1;
      return false;
    }
    where[k] = static_cast<int>(i);
  }
  for (int k = 0; k < AllColumns - 1; ++k)
    if (where[k] < 0) {
      badColumn = static_cast<int>(row.size()) + 1;
      return false;
    }
  return true;
}

// Whether the whole input is UTF-8 (a first pass, a piece at a time).
bool IsUtf8(CsvInput& input) {
  console::Utf8Decoder decoder;
  bool valid = true;
  for (std::string piece; valid && input.More(piece); piece.clear())
    for (char c : piece) {
      const auto got = decoder.Feed(static_cast<std::uint8_t>(c));
      if (got == console::Utf8Decoder::Result::Invalid ||
          got == console::Utf8Decoder::Result::Broken) {
        valid = false;
        break;
      }
    }
  return valid && !decoder.Pending();
}

// A text held in memory as an input.
class TextInput : public CsvInput {
 public:
  explicit TextInput(std::string_view text) : text_(text) {}
  bool More(std::string& to) override {
    if (done_) return false;
    to.append(text_);
    done_ = true;
    return true;
  }
  void Rewind() override { done_ = false; }

 private:
  std::string_view text_;
  bool done_ = false;
};

// The name in composed form: "é" typed as "e" and a combining accent, as
// some systems write it, becomes the one character of the code page.
std::string Composed(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return utf8;
  icu::UnicodeString composed = nfc->normalize(icu::UnicodeString::fromUTF8(utf8), status);
  if (U_FAILURE(status)) return utf8;
  std::string out;
  composed.toUTF8String(out);
  return out;
}

// The records of the CSV, or false with error filled in.
bool Import(CsvInput& input, std::vector<StarRecord>& records, CsvError& error) {
  const bool windows1252 = !IsUtf8(input);
  input.Rewind();
  Stream in(input, windows1252);
  // The dialect, from the header line: a semicolon there is the French one.
  CsvDialect dialect;
  for (std::size_t k = 0; k < FieldMax; ++k) {
    const int c = in.Peek(k);
    if (c < 0 || c == '\n') break;
    if (c == ';') dialect = FrenchDialect;
  }
  Reader reader(in, dialect.separator);
  std::vector<Field> row;
  Reader::Got got = reader.Next(row, error);
  if (got == Reader::Got::Error) return false;
  int badColumn = 1;
  int where[AllColumns];
  if (got == Reader::Got::End || !ReadHeader(row, where, badColumn))
    return Fail(error, 1, badColumn,
                "en-tête absent : record,name,dec1,sha1,dec2,sha2 attendu, avec raw ou sans");
  const int columns = static_cast<int>(row.size());
  const bool rawColumn = where[AllColumns - 1] >= 0;
  auto field = [&](int k) -> const Field& { return row[static_cast<std::size_t>(where[k])]; };

  while ((got = reader.Next(row, error)) == Reader::Got::Row) {
    const int line = row[0].line;
    const int n = static_cast<int>(row.size());
    if (n == 1 && row[0].text.empty() && reader.OnlyLineEndsLeft())
      return true;  // blank lines at the end
    if (n != columns)
      return Fail(error, line, std::min(n, columns) + 1,
                  std::to_string(n) + (n == 1 ? " colonne" : " colonnes") + " au lieu de " +
                      std::to_string(columns));
    if (records.size() == formats::StarRecordsMax)
      return Fail(error, line, 1,
                  "plus de 32 768 enregistrements : un catalogue en a au plus 32 768, numérotés "
                  "de 0 à 32 767");

    // record: the row's place, counted from 0
    const std::string& number = field(0).text;
    const int numberColumn = where[0] + 1;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || number[0] < '0' || number[0] > '9' ||
        end != number.data() + number.size())
      return Fail(error, line, numberColumn, "numéro d'enregistrement attendu");
    if (ec != std::errc() || value != records.size())
      return Fail(
          error, line, numberColumn,
          "enregistrement hors d'ordre : numéro " + std::to_string(records.size()) + " attendu");

    const Field& nameField = field(1);
    const std::string nameText = Composed(nameField.text);
    const console::Result<std::string, console::Message> name = NameBytes(nameText);
    if (!name) return Fail(error, nameField.line, where[1] + 1, name.Error().text);
    Real6 reals[4];
    for (int k = 0; k < 4; ++k) {
      const Field& f = field(NumberColumn + k);
      const console::Result<Real6, console::Message> number = ParseNumber(f.text, dialect.decimal);
      if (!number)
        return Fail(error, f.line, where[NumberColumn + k] + 1,
                    std::string(Columns[NumberColumn + k]) + " : " + number.Error().text);
      reals[k] = *number;
    }

    StarRecord r{};
    const bool hasRaw = rawColumn && !field(AllColumns - 1).text.empty();
    if (hasRaw && !RawBytes(field(AllColumns - 1).text, r))
      return Fail(error, field(AllColumns - 1).line, where[AllColumns - 1] + 1,
                  "raw : « x » et 82 chiffres hexadécimaux attendus");
    // The raw bytes stand, but for the columns that say otherwise than
    // they do: a name whose text is not the one the export writes for them,
    // a number of another value.
    if (!hasRaw || (NameText(r) != nameField.text && NameText(r) != nameText))
      formats::StoreStarName(r, *name);
    for (int k = 0; k < 4; ++k)
      if (!hasRaw || !SameReal(reals[k], r.*Numbers[k])) r.*Numbers[k] = reals[k];
    records.push_back(r);
  }
  return got == Reader::Got::End;
}

}  // namespace

console::Result<std::vector<StarRecord>, CsvError> ImportCsv(std::string_view text) {
  TextInput input(text);
  return ImportCsv(input);
}

console::Result<std::vector<StarRecord>, CsvError> ImportCsv(CsvInput& input) {
  std::vector<StarRecord> records;
  CsvError error;
  if (!Import(input, records, error)) return error;
  return records;
}

}  // namespace starcsv
