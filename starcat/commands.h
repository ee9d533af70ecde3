// starcat's command line: each command declared once, in a cli table (its
// options with their value names, help texts and checks, its arguments), and
// the readers of the options' values.
#pragma once
#include <string>

#include "cli/cli.h"

namespace starcat {

// The words of --place, in the order of stars::Place.
extern const char* const PlaceWords[3];

// A date YYYY-MM-DD of 1900 to 2199 that the calendar has.
bool ParseDate(const std::string& s, int& y, int& m, int& d);
// Minutes of arc written plainly: digits, at most one decimal point between
// digits ("1", "0.5"); no blank, sign, exponent or other base; over 0, at
// most 600.
bool ParseTolerance(const std::string& s, double& t);

// The work of each command.
struct Handlers {
  cli::Handler list, update, check, exportCsv, importCsv, newCatalogue, chart;
};

// The commands with their options, arguments, help texts and work.
cli::Program Commands(const Handlers& work);

}  // namespace starcat
