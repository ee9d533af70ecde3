// The suite's common start-up: the command line and its help text, the checks
// of the star catalogue, the parameter memory MEMOIRE.SXT, the colour trial and
// the lines file DROITES.SXT. StartUp runs once; its results stay in the state
// below for the whole run. Texts are CP850 byte strings.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace startup {

// Paths as the command line leaves them: capitals, ".SXT" appended, at most
// 255 characters.
extern std::string StarsPath;
extern std::string MemoryPath;
extern std::string LinesPath;
// Set when the run must end after the start-up; it has then shown why and
// written "  Programme interrompu".
extern bool Interrupted;
// The help text was printed: the interruption sounds no beep.
extern bool HelpShown;

// The values of MEMOIRE.SXT, in the order of its lines 1 to 32 (line 33 is
// "FIN***"). Flags are written "1"/"0", the attributes and the integers in
// decimal, the reals in the 17-character form of RealText17.
struct ParamRecord {
  bool StoredFlag1 = false;
  bool StoredFlag2 = false;
  bool StoredFlag3 = false;
  std::uint8_t NormalAttr = 0;
  std::uint8_t TitleAttr = 0;
  std::uint8_t FocusAttr = 0;
  double StoredReal1 = 0, StoredReal2 = 0, StoredReal3 = 0, StoredReal4 = 0, StoredReal5 = 0;
  double StoredReal6 = 0, StoredReal7 = 0, StoredReal8 = 0, StoredReal9 = 0, StoredReal10 = 0;
  double StoredReal11 = 0, StoredReal12 = 0, StoredReal13 = 0, StoredReal14 = 0;
  double StoredReal15 = 0, StoredReal16 = 0, StoredReal17 = 0, StoredReal18 = 0;
  double StoredReal19 = 0;
  std::int32_t StoredInt1 = 0, StoredInt2 = 0, StoredInt3 = 0, StoredInt4 = 0, StoredInt5 = 0;
  std::uint8_t CurrentStarNo = 0;
  double StoredReal20 = 0;
};

extern ParamRecord ParamMemory;
// Result of the last attempt to create MEMOIRE.SXT: 0, or the run-time error
// number that fits the failure (3 missing directory, 5 access denied).
extern std::int16_t ParamIOResult;

// The name of catalogue record CurrentStarNo (of record 60 when that record
// does not exist).
extern std::string CurrentStarName;

// A record of DROITES.SXT: 66 bytes at offset 66 * i. Record 0 is the header:
//   0   1  0
//   1   1  0
//   2   1  (unused, 0 in a new file)
//   3   4  RecordTotal, signed 32-bit little-endian: records in the file, header included
//   7   1  (unused, 0 in a new file)
//   8   2  "Nd"
//   10 56  byte 205 each
// The line records 1 and up are kept whole and not interpreted.
struct PositionLineRecord {
  std::uint8_t Bytes[66];
};
static_assert(sizeof(PositionLineRecord) == 66, "a lines file record is 66 bytes");

std::int32_t RecordTotal(const PositionLineRecord& header);
void SetRecordTotal(PositionLineRecord& header, std::int32_t total);

// Element i holds record i. The 8-bit record count of the header bounds the
// loading loop at record 255, so the table has room for every record it reads.
constexpr int LineTableSize = 256;
extern std::array<PositionLineRecord, LineTableSize> LineTable;
// The open lines file (a file descriptor, -1 when none), read and write.
extern int LinesFile;

// Reads the parameters; updates the paths, Interrupted and HelpShown, prints
// the help once for each parameter it cannot place. Returns ChangeColours:
// a parameter "C" in either case was given.
bool ReadCommandLine();
// The 15 lines of help, from the cursor, in the current attribute.
void ShowHelp();
// Clears the screen, says at column 10 of row 5 that the file cannot be
// reached, and leaves the cursor at column 18 of row 8.
void ReportNotAccessible(std::string_view path);

// The whole start-up sequence.
void StartUp();

void SetDefaultParams();
// Reads MEMOIRE.SXT over the defaults, or offers to create it when it is
// missing. mustSave: the file has to be written. May set Interrupted.
void LoadParams(bool& mustSave);
// Replaces MEMOIRE.SXT with ParamMemory. Sets ParamIOResult; when the file
// cannot be created, also Interrupted.
void SaveParams();

// The 17-character text of a real: sign (blank or "-"), d.dddddddddd, "E",
// sign and two digits; the value rounded half up to 11 significant digits.
std::string RealText17(double x);
// The 33 lines of MEMOIRE.SXT for these values, each ended by CR LF.
std::string ParamFileText(const ParamRecord& p);

// Reads the values of a text file held in memory. Bytes 0 to 32 separate
// values; the byte 26 ends the file. An invalid token ends the run with
// run-time error 106.
class TokenReader {
 public:
  explicit TokenReader(std::string_view bytes) : bytes_(bytes) {}
  // No byte is left, or the next byte is 26.
  bool AtEnd() const;
  // [+|-]digits up to 2^31-1, or [+|-]$hex below 2^32 as a 32-bit pattern;
  // 0 when only separators are left. Keeps the first 32 bytes of a token.
  std::int32_t ReadInteger();
  // [+|-]digits[.digits][(E|e)[+|-]digits] with an exponent below 64 in
  // magnitude, within the six-byte real's range, turned into the nearest
  // six-byte real; 0 when only separators are left. Keeps the first 64 bytes.
  double ReadReal();

 private:
  std::string Token(std::size_t keep);
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace startup
