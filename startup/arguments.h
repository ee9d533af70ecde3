// The start-up's command line: the parameters, the help text, and the
// messages that name a file. Texts are CP850 byte strings.
#pragma once
#include <string_view>

namespace startup {

// Reads the parameters; updates the paths, their validity, Interrupted and
// HelpShown (state.h), prints the help once for each parameter it cannot
// place. Returns ChangeColours: a parameter "C" in either case was given.
bool ReadCommandLine();
// The 15 lines of help, from the cursor, in the current attribute.
void ShowHelp();
// Clears the screen, writes before, path and after at this column of row 5,
// ends that line and leaves the cursor at column 18 of row 8.
void ReportFile(int column, std::string_view before, std::string_view path, std::string_view after);
// "Le fichier PATH n'est pas accessible" through ReportFile, at column 10.
void ReportNotAccessible(std::string_view path);
// "Le fichier PATH est utilisé par un autre programme", the same way.
void ReportInUse(std::string_view path);
// The report of a failed save of MEMOIRE.SXT: one of the two above.
void ReportSaveFailure(std::string_view path, int code);

}  // namespace startup
