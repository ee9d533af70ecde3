// File names as the programs give them (code page 850, "\" or "/" between
// components, upper and lower case the same) turned into names of this file
// system, and the run-time error number that fits a failed open.
#pragma once
#include <string>
#include <string_view>

namespace console {

// Converts the CP850 path to the file system's encoding (UTF-8), accepts "\"
// as a separator, and for each component whose exact name does not exist takes
// the entry of the same directory that matches it without regard to case.
// A component that matches nothing is kept as written (so that creating a new
// file uses the name given).
std::string ResolvePath(std::string_view cp850Path);

// The run-time error number for an errno of a failed open: 2 file not found,
// 3 path not found (a directory of the path is missing), 5 access denied.
int OpenErrorCode(int err, const std::string& resolvedPath);

}  // namespace console
