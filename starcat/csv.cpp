// TEMPORARY placeholder so that the program links until the CSV module lands;
// it is replaced whole by the real starcat/csv.cpp. It exports nothing and
// refuses every import.
#include "starcat/csv.h"

namespace starcat {

std::string ExportCsv(const std::vector<formats::StarRecord>&) { return {}; }

bool ImportCsv(std::string_view, std::vector<formats::StarRecord>&, CsvError& error) {
  error = {1, 1, "lecture CSV indisponible dans cette construction provisoire"};
  return false;
}

}  // namespace starcat
