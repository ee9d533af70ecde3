// starcat's command line: each command declared once, in a cli table (its
// options with their value names, help texts and checks, its arguments), and
// the readers of the options' values, which the handlers get typed
// (cli::Parsed::Get): --date a std::chrono::year_month_day, --place a
// stars::Place, --tolerance and --wait a double (minutes of arc, seconds),
// --separator a starcsv::CsvDialect, --list a StarList.
#pragma once
#include <string>

#include "cli/cli.h"

namespace starcat {

// The lists of stars that `new` writes (--list).
enum class StarList { Nautical, French };

// The work of each command.
struct Handlers {
  cli::Handler list, update, check, exportCsv, importCsv, newCatalogue, chart;
};

// The commands with their options, arguments, help texts and work.
cli::Program Commands(const Handlers& work);

}  // namespace starcat
