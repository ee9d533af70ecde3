// The file layer. File names as the programs give them (code page 850, "\" or "/" between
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

// Whole-file reads and replacements.
// The bytes of the existing file at this (already resolved) path. A failed
// open ends the run with the error number that fits it (2, 3, 5; anything but
// a regular file, such as a directory, a named pipe or a device, gives 5), a
// failed read with 100.
std::string ReadWholeFile(const std::string& resolvedPath);

// Replaces or creates the file at this (already resolved) path with these
// bytes. The bytes go to a new file beside it that is renamed over the old
// one once written and flushed, so a failure at any point leaves either the
// old file or the new one whole, never an emptied or partial file.
// Returns 0, or, when the new file cannot be created (or the old one may not
// be written), the run-time error number that fits (3 missing directory,
// 5 access denied) with nothing written. A failure after the creation
// removes the new file and ends the run with error 101.
int ReplaceWholeFile(const std::string& resolvedPath, std::string_view bytes);

}  // namespace console
