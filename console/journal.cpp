// The rollback journal of an in-place change: its bytes, its making, its
// play-back after a crash, and the recovery of a file before it is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/files.h"
#include "console/files_internal.h"

namespace console {

using namespace detail;

namespace {

std::string JournalName(const std::string& path) { return path + std::string(JournalSuffix); }

// The journal's bytes: "SXTJRNL1", then little-endian 64-bit numbers: the
// file's old length, the offset of the saved range and its length, the
// saved bytes, and last a checksum (FNV-1a) of everything before it. A
// journal that does not check out was never complete, so the file was not
// yet touched.
constexpr std::string_view JournalMagic = "SXTJRNL1";

void PutNumber(std::string& out, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

std::uint64_t GetNumber(std::string_view in, std::size_t at) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(in[at + k]);
  return v;
}

std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

std::string JournalBytes(off_t oldLength, off_t offset, std::string_view saved) {
  std::string j(JournalMagic);
  PutNumber(j, static_cast<std::uint64_t>(oldLength));
  PutNumber(j, static_cast<std::uint64_t>(offset));
  PutNumber(j, saved.size());
  j += saved;
  PutNumber(j, Checksum(j));
  return j;
}

struct JournalEntry {
  off_t oldLength = 0;
  off_t offset = 0;
  std::string_view saved;
};

bool ParseJournal(std::string_view j, JournalEntry& e) {
  constexpr std::size_t Head = JournalMagic.size() + 24;
  if (j.size() < Head + 8 || j.substr(0, JournalMagic.size()) != JournalMagic) return false;
  std::uint64_t length = GetNumber(j, JournalMagic.size() + 16);
  if (length != j.size() - Head - 8) return false;
  if (GetNumber(j, j.size() - 8) != Checksum(j.substr(0, j.size() - 8))) return false;
  std::uint64_t oldLength = GetNumber(j, JournalMagic.size());
  std::uint64_t offset = GetNumber(j, JournalMagic.size() + 8);
  constexpr std::uint64_t Max = static_cast<std::uint64_t>(INT64_MAX) / 2;
  if (oldLength > Max || offset > Max || offset + length > oldLength) return false;
  e.oldLength = static_cast<off_t>(oldLength);
  e.offset = static_cast<off_t>(offset);
  e.saved = j.substr(Head, length);
  return true;
}

// Puts the journal's old bytes and length back into the open file.
bool PlayBack(int fd, const JournalEntry& e) {
  bool ok = WriteFullAt(fd, e.saved.data(), e.saved.size(), e.offset);
  ok = ok && ftruncate(fd, e.oldLength) == 0;
  ok = ok && fsync(fd) == 0;
  if (!ok) LastCause = errno;
  return ok;
}

}  // namespace

namespace detail {

// A journal being written or one that a killed program left: whoever takes
// its lock plays it back (a live writer holds the lock until the journal is
// gone, so this waits for it). 0, 5 (a journal that cannot be played back:
// another user's, or a file that cannot be written), 101.
int RollBackJournal(const std::string& path, const std::string& dir) {
  const std::string name = JournalName(path);
  for (int tries = 0; tries < 100; ++tries) {
    int jfd = open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (jfd < 0) return errno == ENOENT ? 0 : ErrAccessDenied;
    struct stat held, named;
    if (LockWhole(jfd, F_WRLCK, true) != 0 || fstat(jfd, &held) != 0) {
      close(jfd);
      return ErrAccessDenied;
    }
    if (lstat(name.c_str(), &named) != 0 || !SameFile(held, named)) {
      // Its writer finished with it, or another program played it back.
      close(jfd);
      continue;
    }
    std::string bytes(static_cast<std::size_t>(held.st_size), '\0');
    ssize_t got = ReadFullAt(jfd, bytes.data(), bytes.size(), 0);
    JournalEntry e;
    if (got == static_cast<ssize_t>(bytes.size()) && ParseJournal(bytes, e)) {
      int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        close(jfd);
        return ErrAccessDenied;
      }
      bool ok = PlayBack(fd, e);
      close(fd);
      if (!ok) {
        close(jfd);
        return ErrDiskWrite;
      }
    }
    unlink(name.c_str());
    bool synced = FlushDirectory(dir);
    close(jfd);
    return synced ? 0 : ErrDiskWrite;
  }
  return ErrAccessDenied;
}

}  // namespace detail

namespace {

// A rollback journal for one in-place change, held (made, locked, flushed)
// from Begin until End.
class Journal {
 public:
  ~Journal() {
    if (fd_ >= 0) close(fd_);
  }
  // 0 once the journal is durable; ErrNoJournal when none can be made here;
  // 101 when it cannot be written.
  int Begin(const std::string& path, off_t oldLength, off_t offset, std::string_view saved) {
    path_ = path;
    dir_ = DirectoryOf(path);
    name_ = JournalName(path);
    const std::string bytes = JournalBytes(oldLength, offset, saved);
    for (int tries = 0; tries < 100; ++tries) {
      // A journal appears whole, under its lock, or not at all.
      int fd = open(dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      bool unnamed = fd >= 0;
      if (!unnamed && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        fd = open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno != EEXIST) return ErrNoJournal;
        if (int code = RollBackJournal(path_, dir_); code != 0) return code;
        continue;
      }
      fd_ = fd;
      if (LockWhole(fd_, F_WRLCK, false) != 0) return Abandon(unnamed, ErrNoJournal);
      if (!WriteFullAt(fd_, bytes.data(), bytes.size(), 0) || fsync(fd_) != 0)
        return Abandon(unnamed, WriteFailure(errno));
      if (unnamed) {
        if (!LinkUnnamed(fd_, name_)) {
          int err = errno;
          close(fd_);
          fd_ = -1;
          if (err != EEXIST) return ErrNoJournal;
          if (int code = RollBackJournal(path_, dir_); code != 0) return code;
          continue;
        }
      } else {
        // Between its creation and its lock, a program that found it empty
        // and unlocked may have removed it.
        struct stat held, named;
        if (fstat(fd_, &held) != 0 || lstat(name_.c_str(), &named) != 0 || !SameFile(held, named)) {
          close(fd_);
          fd_ = -1;
          continue;
        }
      }
      if (!FlushDirectory(dir_)) {
        unlink(name_.c_str());
        close(fd_);
        fd_ = -1;
        return ErrDiskWrite;
      }
      return 0;
    }
    return ErrNoJournal;
  }

  // The new bytes are durable: the journal goes. A journal whose removal is
  // lost in a crash only takes the file back to its old bytes.
  void End() {
    unlink(name_.c_str());
    FlushDirectory(dir_);
    close(fd_);
    fd_ = -1;
  }

 private:
  int Abandon(bool unnamed, int code) {
    if (!unnamed) unlink(name_.c_str());
    close(fd_);
    fd_ = -1;
    return code;
  }
  int fd_ = -1;
  std::string path_, dir_, name_;
};

}  // namespace

namespace detail {

// Writes the bytes at offset through a journal that saves the old bytes of
// the range they overwrite; the file is then cut to newLength. On a failure
// the old bytes are put back at once.
int ChangeThroughJournal(int fd, const std::string& path, off_t oldLength, off_t offset,
                         std::string_view bytes, off_t newLength) {
  // The old bytes that the write covers, and those that cutting the file
  // to a shorter length takes away.
  off_t savedEnd = newLength < oldLength
                       ? oldLength
                       : std::min<off_t>(oldLength, offset + static_cast<off_t>(bytes.size()));
  std::string saved;
  if (savedEnd > offset) {
    saved.resize(static_cast<std::size_t>(savedEnd - offset));
    if (ReadFullAt(fd, saved.data(), saved.size(), offset) != static_cast<ssize_t>(saved.size())) {
      LastCause = errno ? errno : EIO;
      return ErrDiskWrite;
    }
  }
  // With nothing saved the range is empty, at the old end.
  const off_t savedAt = saved.empty() ? std::min(offset, oldLength) : offset;
  Journal journal;
  if (int code = journal.Begin(path, oldLength, savedAt, saved); code != 0) return code;
  bool ok = WriteFullAt(fd, bytes.data(), bytes.size(), offset);
  ok = ok && ftruncate(fd, newLength) == 0;
  ok = ok && fsync(fd) == 0;
  if (!ok) {
    int err = errno;
    JournalEntry e{oldLength, savedAt, saved};
    // Should this fail too, the journal stays for the next open.
    if (!PlayBack(fd, e)) return WriteFailure(err);
    journal.End();
    return WriteFailure(err);
  }
  journal.End();
  return 0;
}

}  // namespace detail

int RecoverFile(const std::string& resolvedPath) {
  const std::string path = FollowLinks(resolvedPath);
  const std::string dir = DirectoryOf(path);
  int code = RollBackJournal(path, dir);
  RemoveTemporaries(path, dir);
  return code;
}

int WriteThroughJournal(int fd, const std::string& path, off_t oldLength, off_t offset,
                        std::string_view bytes) {
  off_t newLength = std::max<off_t>(oldLength, offset + static_cast<off_t>(bytes.size()));
  return ChangeThroughJournal(fd, FollowLinks(path), oldLength, offset, bytes, newLength);
}

}  // namespace console
