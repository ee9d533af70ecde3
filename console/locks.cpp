// The advisory locks: an open file description lock on a whole file, and
// FileLock, the lock that a program holds on a data file while it works on it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/console.h"
#include "console/files.h"
#include "console/files_internal.h"

namespace console {

namespace detail {

// An open file description lock on the whole file; F_RDLCK needs the file
// open for reading, F_WRLCK for writing. 0, or errno (EAGAIN while another
// holds a lock that conflicts).
int LockWhole(int fd, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EACCES ? EAGAIN : errno;
  }
}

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
      return err == EAGAIN ? ErrFileInUse : ErrAccessDenied;
    }
    // A program that replaced the file while this waited left this lock on
    // a file that no longer has the name: the new one is locked instead.
    struct stat held, named;
    bool isNamed = stat(resolvedPath.c_str(), &named) == 0;
    if (fstat(fd, &held) != 0 || (!isNamed && errno != ENOENT)) {
      close(fd);
      return ErrAccessDenied;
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

}  // namespace console
