// The advisory locks: an open file description lock on a whole file or a
// range, waited for only when asked (with a limit, and an end on SIGINT or
// SIGTERM), and FileLock, the lock that a program holds on a data file while
// it works on it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>

#include "console/console.h"
#include "storage/files.h"
#include "storage/files_internal.h"

namespace storage {

namespace {

double WaitLimit = 0;
volatile std::sig_atomic_t StopSignal = 0;
int LastStopSignal = 0;
bool LocksMissingSaid = false;

// The byte that editors lock, one at a time, while they append; their shared
// lock covers every byte before it.
constexpr off_t AppendLockAt = static_cast<off_t>(1) << 62;

void OnStop(int signal) { StopSignal = signal; }

// The file system offers no advisory locks.
bool NoLocksHere(int err) {
  return err == ENOLCK || err == EINVAL || err == EOPNOTSUPP || err == ENOSYS;
}

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One try: 0, EAGAIN, or another errno.
int TryLock(int fd, const struct flock& fl) {
  for (;;) {
    struct flock copy = fl;
    if (fcntl(fd, F_OFD_SETLK, &copy) == 0) return 0;
    if (errno == EINTR) continue;
    int err = errno == EACCES ? EAGAIN : errno;
    if (NoLocksHere(err)) {
      if (!LocksMissingSaid)
        detail::Notice(
            "ce système de fichiers n'offre pas de verrous : les fichiers y sont "
            "utilisés sans verrou, sans protection contre un autre programme");
      LocksMissingSaid = true;
      return 0;
    }
    return err;
  }
}

// Waits for the lock, a try every 20 ms (never F_OFD_SETLKW, which no
// signal the program handles would end), until the limit or a SIGINT or
// SIGTERM.
int WaitForLock(int fd, const struct flock& fl) {
  struct sigaction stop {
  }, oldInt{}, oldTerm{};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  StopSignal = 0;
  sigaction(SIGINT, &stop, &oldInt);
  sigaction(SIGTERM, &stop, &oldTerm);
  const double deadline = WaitLimit > 0 ? Now() + WaitLimit : 0;
  int err = EAGAIN;
  while (err == EAGAIN) {
    if (StopSignal) {
      LastStopSignal = StopSignal;
      err = EINTR;
      break;
    }
    if (deadline > 0 && Now() >= deadline) break;
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    if (!StopSignal) err = TryLock(fd, fl);
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  return err;
}

}  // namespace

void SetWaitLimit(double seconds) { WaitLimit = seconds > 0 ? seconds : 0; }

int InterruptingSignal() { return LastStopSignal; }

namespace detail {

int LockRange(int fd, short type, off_t start, off_t length, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  int err = TryLock(fd, fl);
  if (err == EAGAIN && wait) err = WaitForLock(fd, fl);
  return err;
}

// An open file description lock on the whole file; F_RDLCK needs the file
// open for reading, F_WRLCK for writing.
int LockWhole(int fd, short type, bool wait) { return LockRange(fd, type, 0, 0, wait); }

}  // namespace detail

using namespace detail;

FileLock::~FileLock() { Release(); }

void FileLock::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  exclusive_ = false;
}

void FileLock::Adopt(int fd) {
  Release();
  fd_ = fd;
  exclusive_ = true;
}

int FileLock::Acquire(const std::string& resolvedPath, bool exclusive, bool wait) {
  Release();
  for (int tries = 0; tries < 100; ++tries) {
    int fd;
    if (int code = OpenDataFile(resolvedPath, exclusive ? O_RDWR : O_RDONLY, fd); code != 0)
      return code;
    int err = LockWhole(fd, exclusive ? F_WRLCK : F_RDLCK, wait);
    if (err != 0) {
      close(fd);
      if (err == EINTR) return ErrInterrupted;
      return err == EAGAIN ? ErrFileInUse : console::ErrAccessDenied;
    }
    // A program that replaced the file while this waited left this lock on
    // a file that no longer has the name: the new one is locked instead.
    struct stat held, named;
    bool isNamed = stat(resolvedPath.c_str(), &named) == 0;
    if (fstat(fd, &held) != 0 || (!isNamed && errno != ENOENT)) {
      close(fd);
      return console::ErrAccessDenied;
    }
    if (isNamed && SameFile(held, named)) {
      fd_ = fd;
      exclusive_ = exclusive;
      return 0;
    }
    close(fd);
  }
  return ErrFileInUse;
}

int FileLock::AcquireForEditing(const std::string& resolvedPath) {
  Release();
  int fd;
  if (int code = OpenDataFile(resolvedPath, O_RDWR, fd); code != 0) return code;
  if (int err = LockRange(fd, F_RDLCK, 0, AppendLockAt, false); err != 0) {
    close(fd);
    return err == EAGAIN ? ErrFileInUse : console::ErrAccessDenied;
  }
  fd_ = fd;
  exclusive_ = false;
  return 0;
}

int FileLock::LockAppend() {
  // Another editor holds it only while it appends one record, a reader only
  // while it reads: a moment's wait, never an open-ended one.
  for (int tries = 0; tries < 100; ++tries) {
    int err = LockRange(fd_, F_WRLCK, AppendLockAt, 1, false);
    if (err == 0) return 0;
    if (err != EAGAIN) return console::ErrAccessDenied;
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return ErrFileInUse;
}

void FileLock::UnlockAppend() {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = AppendLockAt;
  fl.l_len = 1;
  fcntl(fd_, F_OFD_SETLK, &fl);
}

}  // namespace storage
