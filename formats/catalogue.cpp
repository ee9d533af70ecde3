#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/console.h"
#include "formats/formats.h"
#include "storage/files.h"

namespace formats {

StarRecord StarBuffer{};

namespace {

constexpr off_t RecordSize = StarRecordSize;

// The open catalogue. Size is the file's size, kept up to date by our own
// writes, so that the end test needs no system call.
int Fd = -1;
off_t Position = 0;
off_t Size = 0;
// The path it was opened by and the file found there, checked before each
// write: a file that another program has put in its place since is not
// written behind its back.
std::string OpenPath;
struct stat Opened {};
// The lock of an editing run: shared, as another editor may write other
// records; it keeps out a program that rewrites the whole file. Appends take
// its append lock, one editor at a time.
storage::FileLock EditLock;
// The record number last asked for that lay past the end of the file then:
// the write of that record is an append, which never lands below the end
// that the file has by then.
std::int32_t AppendNumber = -1;

// Read-ahead for the listing: file bytes [CacheStart, CacheStart + CacheLength).
// Emptied by every write, so it never holds stale bytes.
constexpr std::size_t CacheCapacity = 1024 * RecordSize;
unsigned char Cache[CacheCapacity];
off_t CacheStart = 0;
std::size_t CacheLength = 0;

void RequireOpen() {
  if (Fd < 0) console::RunError(console::ErrFileNotOpen);
}

// Fills the cache from offset; stops early only at the end of the file.
void FillCache(off_t offset) {
  CacheStart = offset;
  CacheLength = 0;
  ssize_t got = storage::ReadFullAt(Fd, Cache, CacheCapacity, offset);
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

void OpenStarCatalogue(std::string_view path, bool editing) {
  CloseStarCatalogue();
  std::string resolved = storage::ResolvePath(path);
  int fd = -1;
  if (editing) {
    // Another program that holds the file is a sharing violation: access
    // denied, as for any file that may not be opened.
    int code = EditLock.AcquireForEditing(resolved);
    if (code == storage::ErrFileInUse) console::RunError(console::ErrAccessDenied);
    if (code != 0) console::RunError(code);
    // The lock's open file is the catalogue's.
    fd = EditLock.Fd();
  } else if (int code = storage::OpenDataFile(resolved, O_RDWR, fd); code != 0) {
    console::RunError(code);
  }
  // A journal that may not be played back, or a change in place that a live
  // program makes, is a file that may not be opened now.
  if (int code = storage::RecoverFile(fd, resolved, true); code != 0) {
    if (!EditLock.Held()) close(fd);
    console::RunError(code == console::ErrDiskWrite ? code : console::ErrAccessDenied);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    if (!EditLock.Held()) close(fd);
    console::RunError(console::ErrAccessDenied);
  }
  Fd = fd;
  OpenPath = resolved;
  Opened = st;
  Size = st.st_size;
  AppendNumber = -1;
  Position = 0;
  CacheStart = 0;
  CacheLength = 0;
}

bool AtEnd() { return Fd < 0 || Position >= Size; }

void ReadNextStarRecord() {
  RequireOpen();
  ReadAtPosition();
}

// The file's size now: other editors may have appended since.
void RefreshSize() {
  struct stat st;
  if (fstat(Fd, &st) != 0) console::RunError(console::ErrDiskRead);
  if (st.st_size != Size) CacheLength = 0;
  Size = st.st_size;
}

bool ReadStarRecord(std::int16_t number) {
  RequireOpen();
  if (number < 0) return false;
  RefreshSize();
  Position = RecordSize * number;
  AppendNumber = AtEnd() ? number : -1;
  if (AtEnd()) return false;
  ReadAtPosition();
  return true;
}

void WriteStarRecord(std::int16_t number) {
  RequireOpen();
  if (number < 0) return;
  off_t offset = RecordSize * number;
  CacheLength = 0;
  struct stat named;
  if (stat(OpenPath.c_str(), &named) != 0 || named.st_dev != Opened.st_dev ||
      named.st_ino != Opened.st_ino)
    console::RunError(console::ErrDiskWrite);
  // The end is read under the append lock, which another editor holds while
  // it appends: an append goes past the end that the file has now (another
  // editor's record stays), and the journal holds the true old length.
  struct AppendLock {
    bool held = false;
    ~AppendLock() {
      if (held) EditLock.UnlockAppend();
    }
  } appending;
  if (EditLock.Held()) {
    if (EditLock.LockAppend() != 0) console::RunError(console::ErrAccessDenied);
    appending.held = true;
  }
  RefreshSize();
  if (AppendNumber == number && offset < Size)
    offset = (Size + RecordSize - 1) / RecordSize * RecordSize;
  AppendNumber = -1;
  // A record that grows the file has its space reserved first: on a full disk
  // nothing of it reaches the file, so no kill can leave a part of it there.
  // Where the file system cannot reserve, it is appended through a journal
  // that holds the old length.
  bool grows = offset + RecordSize > Size;
  storage::Reservation reserved =
      grows ? storage::ReserveSpace(Fd, offset, RecordSize) : storage::Reservation::Reserved;
  if (reserved == storage::Reservation::NoSpace) console::RunError(console::ErrDiskWrite);
  std::string_view bytes(reinterpret_cast<const char*>(&StarBuffer), RecordSize);
  int code = storage::ErrNoJournal;
  if (reserved == storage::Reservation::Unsupported)
    code = storage::WriteThroughJournal(Fd, OpenPath, Size, offset, bytes);
  if (code == console::ErrDiskWrite) console::RunError(console::ErrDiskWrite);
  if (code == storage::ErrNoJournal &&
      !storage::WriteFullAt(Fd, bytes.data(), RecordSize, offset)) {
    // Never leave the file grown by a record that is not whole.
    if (grows) {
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
  if (Fd >= 0 && !EditLock.Held()) close(Fd);
  EditLock.Release();
  Fd = -1;
  Position = 0;
  Size = 0;
  CacheLength = 0;
}

}  // namespace formats
