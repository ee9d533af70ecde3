// An open data file: its open (the name itself, a link followed only as the
// kernel would), its lock, its one look (fstat), its recovery; reads of it,
// whole or block by block.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

#include "console/console.h"
#include "storage/files.h"
#include "storage/files_internal.h"

namespace storage {

using namespace detail;

namespace {

// Takes the lock asked for: 0, or the errno of lock.
int TakeLock(int fd, Lock lock, bool wait, Notices& notices, LockWait& how) {
  switch (lock) {
    case Lock::None:
      return 0;
    case Lock::Shared:
      return LockWhole(fd, F_RDLCK, wait, notices, &how);
    case Lock::Exclusive:
      return LockWhole(fd, F_WRLCK, wait, notices, &how);
    case Lock::Editing:
      return LockRange(fd, F_RDLCK, 0, AppendLockAt, false, notices, &how);
  }
  return 0;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this == &other) return *this;
  Close();
  std::swap(fd_, other.fd_);
  lock_ = other.lock_;
  recovery_ = other.recovery_;
  path_ = std::move(other.path_);
  target_ = std::move(other.target_);
  stat_ = other.stat_;
  known_ = other.known_;
  notices = std::move(other.notices);
  return *this;
}

void File::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  lock_ = Lock::None;
  recovery_ = Recovery::None;
  known_ = false;
}

console::Result<File> File::Open(const std::string& resolvedPath, const OpenOptions& options) {
  const bool write =
      options.write || options.lock == Lock::Exclusive || options.lock == Lock::Editing;
  const int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
  Notices notices;
  for (int tries = 0; tries < 100; ++tries) {
    // The name itself; where it is a link, the end of its chain, checked
    // link by link as the kernel checks links in sticky directories.
    std::string target = resolvedPath;
    int fd = open(resolvedPath.c_str(), flags | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
      if (!FollowLinks(resolvedPath, target, notices)) return WithNotices(Denied(EACCES), notices);
      fd = open(target.c_str(), flags);
    }
    if (fd < 0) return WithNotices(OpenFailure(errno, resolvedPath), notices);
    File file;
    file.fd_ = fd;
    file.path_ = resolvedPath;
    file.target_ = target;
    file.lock_ = options.lock;
    Notices lockNotices;
    LockWait how;
    const int lockErr = TakeLock(fd, options.lock, options.wait, lockNotices, how);
    // The one look at the file, after the lock: what it is, how large, and
    // whether it still has a name. A file that is no stored file, or too
    // large, says so before it says that another program holds it.
    if (fstat(fd, &file.stat_) != 0) return WithNotices(Denied(errno), notices);
    file.known_ = true;
    if (!IsStoredFile(fd, file.stat_)) return WithNotices(Denied(), notices);
    if (static_cast<std::uintmax_t>(file.stat_.st_size) > options.maxBytes)
      return WithNotices({ErrTooLarge, 0}, notices);
    if (lockErr == EINTR) return WithNotices({ErrInterrupted, how.signal}, notices);
    if (lockErr == EAGAIN) return WithNotices({ErrFileInUse, 0}, notices);
    if (lockErr != 0) return WithNotices(Denied(lockErr), notices);
    for (std::string& n : lockNotices) Notice(notices, std::move(n));
    if (options.lock != Lock::None) {
      // A program that replaced the file (while this waited, or between the
      // open and the lock) left this lock on a file without a name: the new
      // one is opened instead. After a wait the name itself is looked at.
      if (file.stat_.st_nlink == 0) continue;
      if (how.waited) {
        struct stat named;
        if (stat(resolvedPath.c_str(), &named) != 0) {
          if (errno != ENOENT) return WithNotices(Denied(errno), notices);
          continue;
        }
        if (!SameFile(named, file.stat_)) continue;
      }
    }
    if (console::Status recovered = file.Recover(options.recovery, options.wait, notices);
        !recovered)
      return WithNotices(std::move(recovered).Error(), notices);
    file.notices = std::move(notices);
    return file;
  }
  return WithNotices({ErrFileInUse, 0}, notices);
}

console::Status File::Recover(Recovery recovery, bool wait, Notices& notices) {
  if (recovery == Recovery::None) return {};
  bool changed = false;
  if (console::Status recovered = RecoverFile(fd_, stat_, target_, recovery == Recovery::ForWriting,
                                              wait, notices, changed);
      !recovered)
    return recovered;
  // A journal played back changed the file.
  if (changed && fstat(fd_, &stat_) != 0) return Denied(errno);
  recovery_ = recovery;
  return {};
}

console::Status File::Refresh() {
  if (fstat(fd_, &stat_) != 0) return ReadFailure(errno);
  known_ = true;
  return {};
}

console::Status File::StillNamed() const {
  struct stat named;
  if (stat(path_.c_str(), &named) != 0) return console::Failure{console::ErrDiskWrite, errno};
  if (!SameFile(named, stat_)) return console::Failure{console::ErrDiskWrite, 0};
  return {};
}

console::Status File::LockAppend() {
  // Another editor holds it only while it appends one record, a reader only
  // while it reads: a moment's wait, never an open-ended one.
  Notices ignored;
  for (int tries = 0; tries < 100; ++tries) {
    int err = LockRange(fd_, F_WRLCK, AppendLockAt, 1, false, ignored);
    if (err == 0) return {};
    if (err != EAGAIN) return Denied(err);
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return console::Failure{ErrFileInUse, 0};
}

void File::UnlockAppend() {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = AppendLockAt;
  fl.l_len = 1;
  fcntl(fd_, F_OFD_SETLK, &fl);
}

console::Result<std::size_t> File::ReadAt(void* buffer, std::size_t n, off_t offset) const {
  return ReadFullAt(fd_, buffer, n, offset);
}

console::Result<std::string> File::ReadAll(std::size_t maxBytes) const {
  std::string bytes;
  BlockReader reader(*this);
  for (std::string_view block; !(block = reader.Next()).empty();) {
    if (bytes.size() + block.size() > maxBytes) return console::Failure{ErrTooLarge, 0};
    bytes += block;
  }
  if (!reader.Status()) return reader.Status().Error();
  return bytes;
}

console::Status File::Truncate(off_t length) {
  if (ftruncate(fd_, length) != 0) return WriteFailure(errno, WriteState::Unknown);
  return {};
}

void File::Adopt(int fd, const std::string& path, const std::string& target) {
  Close();
  fd_ = fd;
  lock_ = Lock::Exclusive;
  recovery_ = Recovery::ForWriting;
  path_ = path;
  target_ = target;
}

console::Result<Contents> ReadDataFile(const std::string& resolvedPath, bool wait,
                                       std::size_t maxBytes) {
  OpenOptions options;
  options.lock = Lock::Shared;
  options.wait = wait;
  options.maxBytes = maxBytes;
  console::Result<File> file = File::Open(resolvedPath, options);
  if (!file) return std::move(file).Error();
  console::Result<std::string> bytes = file->ReadAll(maxBytes);
  if (!bytes) return WithNotices(std::move(bytes).Error(), file->notices);
  return Contents{std::move(bytes).Value(), std::move(file->notices)};
}

console::Result<std::string> ReadInputFile(const std::string& resolvedPath, std::size_t maxBytes) {
  OpenOptions options;
  options.recovery = Recovery::None;
  options.maxBytes = maxBytes;
  console::Result<File> file = File::Open(resolvedPath, options);
  if (!file) return std::move(file).Error();
  return file->ReadAll(maxBytes);
}

std::string_view BlockReader::Next() {
  if (!status_) return {};
  console::Result<std::size_t> n = ReadFullAt(fd_, block_, BlockSize, offset_);
  if (!n) {
    status_ = std::move(n).Error();
    return {};
  }
  offset_ += static_cast<off_t>(*n);
  return {block_, *n};
}

}  // namespace storage
