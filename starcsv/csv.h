// The star catalogue as CSV, both ways: what starcat exports and imports.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "console/result.h"
#include "formats/formats.h"

namespace starcsv {

// How a CSV is written: fields between commas and a decimal point, or, as a
// spreadsheet in a French locale writes it, between semicolons with a
// decimal comma.
struct CsvDialect {
  char separator = ',';
  char decimal = '.';
};
inline constexpr CsvDialect FrenchDialect{';', ','};

// The catalogue as CSV (RFC 4180, UTF-8) with the header record,name,dec1,sha1,dec2,sha2,raw.
// Numbers are plain decimals, never an exponent; raw is the record's 41 bytes
// as "x" and 82 hex digits, a text that spreadsheets keep as it is.
std::string ExportCsv(const std::vector<formats::StarRecord>& records, CsvDialect dialect = {});
// The same, a piece at a time: the header line, then each row.
std::string CsvHeader(CsvDialect dialect = {});
void AppendCsvRow(std::string& out, std::size_t number, const formats::StarRecord& record,
                  CsvDialect dialect = {});

// Where an import failed: 1-based line and column of the CSV, and a message in French.
struct CsvError {
  int line = 0;
  int column = 0;
  std::string message;
};

// Where an import reads its bytes: a piece at a time, twice (a first pass
// finds whether the text is UTF-8).
class CsvInput {
 public:
  virtual ~CsvInput() = default;
  // Appends the next piece to `to`; false at the end.
  virtual bool More(std::string& to) = 0;
  // Back to the first byte.
  virtual void Rewind() = 0;
};

// Parses such a CSV into records in row order: with or without the raw
// column (the "x" form or the bare 82 hex digits), the header's names in any
// order and case, CR LF or LF, blank lines at the end; the French dialect
// when the header line holds a semicolon; UTF-8 with or without a byte order
// mark, or Windows-1252 when the bytes are not UTF-8; names in any Unicode
// normal form. At most StarRecordsMax rows. The records, or where and why a
// bad CSV is refused.
// Memory follows the longest field (at most 4,096 bytes) and the records,
// not the size of the input.
console::Result<std::vector<formats::StarRecord>, CsvError> ImportCsv(CsvInput& input);
console::Result<std::vector<formats::StarRecord>, CsvError> ImportCsv(std::string_view text);

}  // namespace starcsv
