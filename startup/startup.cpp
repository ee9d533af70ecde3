// The start-up sequence and the lines file.
#include "startup/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "console/keycodes.h"
#include "console/files.h"
#include "formats/formats.h"
#include "numutil/numutil.h"
#include "screenio/screenio.h"
#include "console/files.h"

namespace startup {

std::string CurrentStarName;
std::array<PositionLineRecord, LineTableSize> LineTable{};
int LinesFile = -1;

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
  ssize_t n;
  do {
    n = pread(fd, LineTable[i].Bytes, RecordSize, static_cast<off_t>(RecordSize) * i);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(RecordSize)) console::RunError(console::ErrDiskRead);
}

int OpenLinesFile(const std::string& resolved) {
  int fd = open(resolved.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) console::RunError(console::OpenErrorCode(errno, resolved));
  return fd;
}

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
  std::string resolved = console::ResolvePath(LinesPath);

  if (numutil::FileExists(LinesPath)) {
    LinesFile = OpenLinesFile(resolved);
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
  int code = console::ReplaceWholeFile(resolved, bytes);
  if (code > 0) console::RunError(code);
  LinesFile = OpenLinesFile(resolved);
}

}  // namespace

void StartUp() {
  ParamIOResult = 0;
  Interrupted = false;
  HelpShown = false;
  StarsPath = "STARS.SXT";
  MemoryPath = "MEMOIRE.SXT";
  LinesPath = "DROITES.SXT";

  bool changeColours = ReadCommandLine();
  bool mustSave = false;

  if (!Interrupted && !numutil::FileExists(StarsPath)) {
    Interrupted = true;
    ReportNotAccessible(StarsPath);
  }

  if (!Interrupted) {
    formats::OpenStarCatalogue(StarsPath);
    if (!formats::ReadStarRecord(60)) screenio::ErrorBeep();
    const std::uint8_t* name = formats::StarBuffer.Name;
    if (name[1] != 'S' || name[16] != ' ') {
      Interrupted = true;
      console::ClrScr();
      console::GotoXY(18, 5);
      console::Write("Fichier ");
      console::Write(StarsPath);
      console::Write(" inutilisable");
      console::EndLine();
      console::GotoXY(18, 8);
    }
  }

  if (!Interrupted) {
    SetDefaultParams();
    LoadParams(mustSave);
  }

  if (!Interrupted && changeColours) {
    ParamRecord& p = ParamMemory;
    std::uint8_t key;
    do {
      console::SetTextAttr(p.NormalAttr);
      screenio::ShowPalette();
      key = 4;
      screenio::PickColour(" Texte Normal   ", p.NormalAttr, key);
      key = 6;
      screenio::PickColour(" S\202lectionn\202    ", p.FocusAttr, key);
      key = 8;
      screenio::PickColour(" Texte r\202hauss\202 ", p.TitleAttr, key);
    } while (key != console::ChTab && key != console::ChEsc);
  }

  if (!Interrupted) {
    if (!formats::ReadStarRecord(ParamMemory.CurrentStarNo)) screenio::ErrorBeep();
    CurrentStarName = formats::CountedText(formats::StarBuffer.Name, 16);

    if (mustSave || changeColours) SaveParams();
    if (ParamIOResult > 0) {
      Interrupted = true;
      ReportNotAccessible(MemoryPath);
    } else {
      OpenOrCreateLinesFile();
    }
  }

  if (Interrupted) {
    console::Write("  Programme interrompu");
    console::EndLine();
    if (!HelpShown) screenio::ErrorBeep();
  }
}

}  // namespace startup
