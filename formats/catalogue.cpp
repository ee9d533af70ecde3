#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/files.h"
#include "formats/formats.h"

namespace formats {

StarRecord StarBuffer{};

namespace {

constexpr off_t RecordSize = StarRecordSize;
constexpr int ErrFileNotOpen = 103;

// The open catalogue. Size is the file's size, kept up to date by our own
// writes, so that the end test needs no system call.
int Fd = -1;
off_t Position = 0;
off_t Size = 0;

// Read-ahead for the listing: file bytes [CacheStart, CacheStart + CacheLength).
// Emptied by every write, so it never holds stale bytes.
constexpr std::size_t CacheCapacity = 1024 * RecordSize;
unsigned char Cache[CacheCapacity];
off_t CacheStart = 0;
std::size_t CacheLength = 0;

void RequireOpen() {
  if (Fd < 0) console::RunError(ErrFileNotOpen);
}

// Fills the cache from offset; stops early only at the end of the file.
void FillCache(off_t offset) {
  CacheStart = offset;
  CacheLength = 0;
  ssize_t got = console::ReadFullAt(Fd, Cache, CacheCapacity, offset);
  if (got < 0) console::RunError(console::ErrDiskRead);
  CacheLength = static_cast<std::size_t>(got);
}

// Reads the record at Position into StarBuffer and advances; a record cut
// short by the end of the file ends the run.
void ReadAtPosition() {
  off_t end = CacheStart + static_cast<off_t>(CacheLength);
  if (Position < CacheStart || Position + RecordSize > end) FillCache(Position);
  if (Position - CacheStart + RecordSize > static_cast<off_t>(CacheLength))
    console::RunError(console::ErrDiskRead);
  std::memcpy(&StarBuffer, Cache + (Position - CacheStart), RecordSize);
  Position += RecordSize;
}

}  // namespace

void OpenStarCatalogue(std::string_view path) {
  CloseStarCatalogue();
  std::string resolved = console::ResolvePath(path);
  int fd = console::OpenOrRunError(resolved, O_RDWR);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    console::RunError(console::ErrAccessDenied);
  }
  Fd = fd;
  Size = st.st_size;
  Position = 0;
  CacheStart = 0;
  CacheLength = 0;
}

bool AtEnd() { return Fd < 0 || Position >= Size; }

void ReadNextStarRecord() {
  RequireOpen();
  ReadAtPosition();
}

bool ReadStarRecord(std::int16_t number) {
  RequireOpen();
  if (number < 0) return false;
  Position = RecordSize * number;
  if (AtEnd()) return false;
  ReadAtPosition();
  return true;
}

void WriteStarRecord(std::int16_t number) {
  RequireOpen();
  if (number < 0) return;
  off_t offset = RecordSize * number;
  CacheLength = 0;
  // A record that grows the file has its space reserved first: on a full disk
  // nothing of it reaches the file, so no kill can leave a part of it there.
  if (offset + RecordSize > Size && !console::ReserveSpace(Fd, offset, RecordSize))
    console::RunError(console::ErrDiskWrite);
  if (!console::WriteFullAt(Fd, &StarBuffer, RecordSize, offset)) {
    // Never leave the file grown by a record that is not whole.
    if (offset + RecordSize > Size) {
      struct stat st;
      if (fstat(Fd, &st) == 0 && st.st_size > Size && ftruncate(Fd, Size) != 0) {
        // Nothing more can be done; the run ends with the write error below.
      }
    }
    console::RunError(console::ErrDiskWrite);
  }
  Position = offset + RecordSize;
  if (Position > Size) Size = Position;
}

void CloseStarCatalogue() {
  if (Fd >= 0) close(Fd);
  Fd = -1;
  Position = 0;
  Size = 0;
  CacheLength = 0;
}

}  // namespace formats
