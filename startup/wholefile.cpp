#include "startup/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "console/console.h"
#include "console/files.h"

namespace startup {

namespace {

std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string ReadWholeFile(const std::string& resolvedPath) {
  // Without O_NONBLOCK a named pipe would keep the open waiting for a writer;
  // it changes nothing for a regular file, the only kind that is read.
  int fd = open(resolvedPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) console::RunError(console::OpenErrorCode(errno, resolvedPath));
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    console::RunError(console::ErrAccessDenied);
  }
  std::string bytes;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      console::RunError(console::ErrDiskRead);
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

int ReplaceWholeFile(const std::string& resolvedPath, std::string_view bytes) {
  // An existing file that this user may not write, or a directory, is not
  // replaced behind the user's back: the same refusal as creating it over.
  struct stat old;
  bool hadOld = stat(resolvedPath.c_str(), &old) == 0;
  if (hadOld) {
    if (S_ISDIR(old.st_mode)) return console::ErrAccessDenied;
    if (access(resolvedPath.c_str(), W_OK) != 0) return console::OpenErrorCode(errno, resolvedPath);
  }

  std::string tmpl = resolvedPath + ".tmp-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return console::OpenErrorCode(errno, resolvedPath);
  std::string tmpPath(name.data());

  bool ok = fchmod(fd, hadOld ? (old.st_mode & 07777) : NewFileMode()) == 0;
  ok = ok && WriteAll(fd, bytes);
  // A failed fsync is never retried: the data it covered may be lost.
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(tmpPath.c_str(), resolvedPath.c_str()) == 0;
  if (!ok) {
    unlink(tmpPath.c_str());
    console::RunError(console::ErrDiskWrite);
  }

  // The rename lasts only once the directory itself is flushed. A directory
  // that cannot be opened for reading has nothing to flush through.
  int dirFd = open(DirectoryOf(resolvedPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    bool synced = fsync(dirFd) == 0;
    close(dirFd);
    if (!synced) console::RunError(console::ErrDiskWrite);
  }
  return 0;
}

}  // namespace startup
