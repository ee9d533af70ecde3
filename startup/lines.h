// The lines file DROITES.SXT.
#pragma once
#include <cstdint>

namespace startup {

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

// Element i of LineTable (state.h) holds record i. The 8-bit record count of
// the header bounds the loading loop at record 255, so the table has room for
// every record it reads.
constexpr int LineTableSize = 256;

// Opens LinesPath for reading and writing into LinesFile and loads its
// records into LineTable; when it does not exist, creates it with a header
// and one record. Failures end the run (2, 3, 5, 100, 101).
void OpenOrCreateLinesFile();

}  // namespace startup
