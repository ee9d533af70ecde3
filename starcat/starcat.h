// starcat: the star catalogue brought to a date, checked, listed as in the
// almanac, exchanged as CSV. Commands list, update, check, export, import.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "console/result.h"

namespace starcat {

constexpr int ExitOk = 0;
constexpr int ExitSuspect = 1;  // check found suspect records
constexpr int ExitBad = 2;      // bad usage or input, or a file in use; nothing written
constexpr int ExitRead = 100;   // a file could not be read
constexpr int ExitWrite = 101;  // a file could not be written; the old one stays

// Where the run writes: UTF-8 text, or outside a UTF-8 locale plain ASCII
// ("d" for the degree sign, "'" for the minute sign, letters without accents).
struct Output {
  std::ostream& out;
  std::ostream& err;
  bool utf8 = true;
  bool colour = false;  // SGR colours in the text pictures
};

// Runs the command line (args[0] the program's name, as given); returns the
// exit code. A failure of the file system that the file layer does not
// return ends the run with its run-time error.
int Run(const std::vector<std::string>& args, Output& io);

// The exit code for a failure of the file layer about this file (0 for
// none), after its notices and its French message on the error stream.
int ExitOfFileError(Output& io, const std::string& path, const console::Failure& failure);

}  // namespace starcat
