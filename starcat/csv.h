// The catalogue as CSV, both ways.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.h"

namespace starcat {

// The catalogue as CSV (RFC 4180, UTF-8) with the header record,name,dec1,sha1,dec2,sha2,raw.
std::string ExportCsv(const std::vector<formats::StarRecord>& records);

// Where an import failed: 1-based line and column of the CSV, and a message in French.
struct CsvError {
  int line = 0;
  int column = 0;
  std::string message;
};

// Parses such a CSV (with or without the raw column, CR LF or LF) into records in row order.
// False, with error filled in, for a bad CSV; records is then left unspecified.
bool ImportCsv(std::string_view text, std::vector<formats::StarRecord>& records, CsvError& error);

}  // namespace starcat
