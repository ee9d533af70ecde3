// The lines file DROITES.SXT.
#include "startup/lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "console/console.h"
#include "startup/state.h"
#include "storage/files.h"

namespace startup {

std::int32_t RecordTotal(const PositionLineRecord& header) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | header.Bytes[3 + k];
  return static_cast<std::int32_t>(v);
}

void SetRecordTotal(PositionLineRecord& header, std::int32_t total) {
  auto v = static_cast<std::uint32_t>(total);
  for (int k = 0; k < 4; ++k) header.Bytes[3 + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

namespace {

constexpr std::size_t RecordSize = sizeof(PositionLineRecord);

// Record i of the open lines file into element i; a record cut short ends
// the run with error 100.
void ReadLineRecord(int fd, int i) {
  if (storage::ReadFullAt(fd, LineTable[i].Bytes, RecordSize, static_cast<off_t>(RecordSize) * i) !=
      static_cast<ssize_t>(RecordSize))
    console::RunError(console::ErrDiskRead);
}

}  // namespace

void OpenOrCreateLinesFile() {
  PositionLineRecord& header = LineTable[0];
  std::memset(header.Bytes, 0, RecordSize);
  SetRecordTotal(header, 2);
  header.Bytes[8] = 'N';
  header.Bytes[9] = 'd';
  std::memset(header.Bytes + 10, 205, RecordSize - 10);
  LineTable[1] = header;

  if (LinesFile >= 0) close(LinesFile);
  LinesFile = -1;
  std::string resolved = storage::ResolvePath(LinesPath);

  if (storage::FileExists(LinesPath)) {
    if (int code = storage::OpenDataFile(resolved, O_RDWR, LinesFile); code != 0)
      console::RunError(code);
    if (int code = storage::RecoverFile(LinesFile, resolved, true); code != 0)
      console::RunError(code == console::ErrDiskWrite ? code : console::ErrAccessDenied);
    struct stat st;
    if (fstat(LinesFile, &st) != 0) console::RunError(console::ErrDiskRead);
    ReadLineRecord(LinesFile, 0);
    // In 32 bits without sign: a total of -2^31 must not overflow.
    int n = static_cast<int>((static_cast<std::uint32_t>(RecordTotal(header)) - 1u) & 0xFFu);
    for (int i = 1; i <= n; ++i) {
      if (st.st_size <= static_cast<off_t>(RecordSize) * i) {
        // The header's count is corrected in memory only.
        SetRecordTotal(header, i);
        break;
      }
      ReadLineRecord(LinesFile, i);
    }
    return;
  }

  std::string bytes(reinterpret_cast<const char*>(LineTable[0].Bytes), RecordSize);
  bytes.append(reinterpret_cast<const char*>(LineTable[1].Bytes), RecordSize);
  int code = storage::ReplaceWholeFile(resolved, bytes);
  // Made by another program at the same moment: as a file that may not be
  // written.
  if (code == storage::ErrFileInUse) code = console::ErrAccessDenied;
  if (code > 0) console::RunError(code);
  if (int code = storage::OpenDataFile(resolved, O_RDWR, LinesFile); code != 0)
    console::RunError(code);
}

}  // namespace startup
