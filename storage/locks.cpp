// The advisory locks: an open file description lock on a whole file or a
// range, waited for only when asked (with a limit, and an end on SIGINT or
// SIGTERM).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>

#include "storage/files.h"
#include "storage/files_internal.h"

namespace storage {

namespace {

double WaitLimit = 0;
volatile std::sig_atomic_t StopSignal = 0;
// The notice of a file system without locks is given once a run: every
// file of the run is likely to be on it.
bool LocksMissingSaid = false;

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
int TryLock(int fd, const struct flock& fl, Notices& notices) {
  for (;;) {
    struct flock copy = fl;
    if (fcntl(fd, F_OFD_SETLK, &copy) == 0) return 0;
    if (errno == EINTR) continue;
    int err = errno == EACCES ? EAGAIN : errno;
    if (NoLocksHere(err)) {
      if (!LocksMissingSaid)
        detail::Notice(notices,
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
int WaitForLock(int fd, const struct flock& fl, Notices& notices, detail::LockWait& how) {
  struct sigaction stop {
  }, oldInt{}, oldTerm{};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  StopSignal = 0;
  sigaction(SIGINT, &stop, &oldInt);
  sigaction(SIGTERM, &stop, &oldTerm);
  how.waited = true;
  const double deadline = WaitLimit > 0 ? Now() + WaitLimit : 0;
  int err = EAGAIN;
  while (err == EAGAIN) {
    if (StopSignal) {
      how.signal = StopSignal;
      err = EINTR;
      break;
    }
    if (deadline > 0 && Now() >= deadline) break;
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    if (!StopSignal) err = TryLock(fd, fl, notices);
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  return err;
}

}  // namespace

void SetWaitLimit(double seconds) { WaitLimit = seconds > 0 ? seconds : 0; }

namespace detail {

int LockRange(int fd, short type, off_t start, off_t length, bool wait, Notices& notices,
              LockWait* how) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  LockWait own;
  LockWait& w = how ? *how : own;
  int err = TryLock(fd, fl, notices);
  if (err == EAGAIN && wait) err = WaitForLock(fd, fl, notices, w);
  return err;
}

// An open file description lock on the whole file; F_RDLCK needs the file
// open for reading, F_WRLCK for writing.
int LockWhole(int fd, short type, bool wait, Notices& notices, LockWait* how) {
  return LockRange(fd, type, 0, 0, wait, notices, how);
}

}  // namespace detail

}  // namespace storage
