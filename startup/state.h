// The start-up's module state: what StartUp leaves for the whole run, each
// variable with its value before the start-up. Texts are CP850 byte strings.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "startup/lines.h"
#include "startup/params.h"
#include "storage/files.h"

namespace startup {

// The paths before the command line changes them.
inline constexpr std::string_view DefaultStarsPath = "STARS.SXT";
inline constexpr std::string_view DefaultMemoryPath = "MEMOIRE.SXT";
inline constexpr std::string_view DefaultLinesPath = "DROITES.SXT";

// Paths as the command line leaves them: capitals, ".SXT" appended, at most
// 255 characters.
extern std::string StarsPath;
extern std::string MemoryPath;
extern std::string LinesPath;
// False when the parameter that gave the path held a character that code
// page 850 lacks (shown as "?"): such a name reaches no file, and is never a
// pattern. The lines path follows the memory path.
extern bool StarsNameValid;
extern bool MemoryNameValid;
// Set when the run must end after the start-up; it has then shown why and
// written "  Programme interrompu".
extern bool Interrupted;
// The help text was printed: the interruption sounds no beep.
extern bool HelpShown;

extern formats::ParamRecord ParamMemory;
// Result of the last attempt to create MEMOIRE.SXT: 0, or the run-time error
// number that fits the failure (3 missing directory, 5 access denied), or
// storage::ErrFileInUse.
extern std::int16_t ParamIOResult;
// The lock on MEMOIRE.SXT, held from its reading to the end of the run.
extern storage::FileLock MemoryLock;

// The name of catalogue record CurrentStarNo (of record 60 when that record
// does not exist).
extern std::string CurrentStarName;

extern std::array<PositionLineRecord, LineTableSize> LineTable;
// The open lines file (a file descriptor, -1 when none), read and write.
extern int LinesFile;

// The paths, their validity, Interrupted, HelpShown and ParamIOResult back
// to their values before the start-up; StartUp begins with it. The other
// variables are set by the step that uses them.
void ResetState();

}  // namespace startup
