// The catalogue's CSV reader. First byte even: the rest is a CSV. Whatever
// the reader takes, the export of those records reads back to the same
// records and exports to the same text; what it refuses names a line within
// the text and a column (counted with the dialect's separator), in a message
// that begins with them.
// First byte odd: the rest is records of any bytes (41 a record), and their
// export reads back byte for byte.
#include <cstring>
#include <vector>

#include "formats/formats.h"
#include "fuzz_common.h"
#include "starcsv/csv.h"

namespace {

using formats::StarRecord;
using sxt_fuzz::Show;

std::string Bytes(const std::vector<StarRecord>& records) {
  return std::string(reinterpret_cast<const char*>(records.data()),
                     records.size() * sizeof(StarRecord));
}

void ExportReadsBack(const std::vector<StarRecord>& records, std::string_view from) {
  const std::string csv = starcsv::ExportCsv(records);
  const auto read = starcsv::ImportCsv(csv);
  SXT_CHECK(read, "the export of " + Show(from) + " was refused: " + read.Error().message + "\n" +
                      Show(csv));
  const std::vector<StarRecord>& back = *read;
  SXT_CHECK(Bytes(back) == Bytes(records), "the export of " + Show(from) +
                                               " read back otherwise:\n  " + Show(Bytes(records)) +
                                               "\n  " + Show(Bytes(back)));
  SXT_CHECK(starcsv::ExportCsv(back) == csv, "a second export differs for " + Show(from));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sxt_fuzz::Input in(data, size);
  const bool records = in.Byte() & 1;
  std::string_view rest = in.Rest();
  if (records) {
    std::vector<StarRecord> given(rest.size() / sizeof(StarRecord));
    if (!given.empty()) std::memcpy(given.data(), rest.data(), given.size() * sizeof(StarRecord));
    ExportReadsBack(given, rest);
    return 0;
  }
  const auto read = starcsv::ImportCsv(rest);
  if (read) {
    ExportReadsBack(*read, rest);
    return 0;
  }
  const starcsv::CsvError error = read.Error();
  // The separator is the dialect's: a semicolon when the first line has one.
  const char separator =
      rest.substr(0, rest.find('\n')).find(';') != std::string_view::npos ? ';' : ',';
  int lines = 1, fields = 1;
  for (char c : rest) {
    lines += c == '\n';
    fields += c == separator;
  }
  SXT_CHECK(
      error.line >= 1 && error.line <= lines && error.column >= 1 && error.column <= fields + 1,
      Show(rest) + " -> line " + std::to_string(error.line) + ", column " +
          std::to_string(error.column));
  const std::string where =
      "ligne " + std::to_string(error.line) + ", colonne " + std::to_string(error.column) + " : ";
  SXT_CHECK(error.message.starts_with(where) && error.message.size() > where.size(),
            Show(rest) + " -> " + error.message);
  return 0;
}
