#include "console/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "console/console.h"
#include "console/cp850.h"

namespace console {

namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// The entry of dir that matches name without regard to case, or name itself.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  std::string found = name;
  ScanDirectory(dir, [&](std::string_view entry) {
    if (!SameIgnoringCase(entry, name)) return false;
    found = entry;
    return true;
  });
  return found;
}

}  // namespace

std::string ResolvePath(std::string_view cp850Path) {
  std::string path = Cp850ToUtf8(cp850Path);
  for (char& c : path)
    if (c == '\\') c = '/';

  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);

  std::string resolved;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string prefix = resolved;
    if (i > 0) resolved += '/';
    if (part.empty() || part == "." || part == "..") {
      resolved += part;
      continue;
    }
    std::string candidate = resolved + part;
    if (Exists(candidate)) {
      resolved = candidate;
    } else {
      // prefix is the directory so far ("" for the current one, "/" for the root).
      std::string dir = i == 0 ? "" : (prefix.empty() ? "/" : prefix);
      resolved += MatchInDirectory(dir, part);
    }
  }
  return resolved;
}

int OpenErrorCode(int err, const std::string& resolvedPath) {
  switch (err) {
    case ENOENT: {
      std::string::size_type slash = resolvedPath.rfind('/');
      if (slash == std::string::npos) return 2;
      std::string dir = slash == 0 ? "/" : resolvedPath.substr(0, slash);
      return IsDirectory(dir) ? 2 : 3;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return 3;
    default:
      return 5;
  }
}

bool ScanDirectory(const std::string& dir, const std::function<bool(std::string_view)>& visit) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool stopped = false;
  while (!stopped) {
    dirent* e = readdir(d);
    if (!e) break;
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    stopped = visit(entry);
  }
  closedir(d);
  return stopped;
}

int OpenOrRunError(const std::string& resolvedPath, int flags) {
  int fd = open(resolvedPath.c_str(), flags | O_CLOEXEC);
  if (fd < 0) RunError(OpenErrorCode(errno, resolvedPath));
  return fd;
}

ssize_t ReadFullAt(int fd, void* buffer, std::size_t n, off_t offset) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t got =
        pread(fd, static_cast<char*>(buffer) + done, n - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool WriteFullAt(int fd, const void* bytes, std::size_t n, off_t offset) {
  std::size_t done = 0;
  while (done < n) {
    // A short count is retried: the next call reports why (ENOSPC, EFBIG).
    ssize_t put = pwrite(fd, static_cast<const char*>(bytes) + done, n - done,
                         offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Whole-file reads and replacements.
namespace {

// Opens a file to read whole: without O_NONBLOCK a named pipe would keep the
// open waiting for a writer (it changes nothing for a regular file, the only
// kind that is read). Anything but a regular file gives 5.
int OpenRegularForReading(const std::string& resolvedPath) {
  int fd = OpenOrRunError(resolvedPath, O_RDONLY | O_NONBLOCK);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    RunError(ErrAccessDenied);
  }
  return fd;
}

std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string ReadWholeFile(const std::string& resolvedPath) {
  BlockReader file(resolvedPath);
  std::string bytes;
  for (std::string_view block; !(block = file.Next()).empty();) bytes += block;
  return bytes;
}

BlockReader::BlockReader(const std::string& resolvedPath)
    : fd_(OpenRegularForReading(resolvedPath)) {}

BlockReader::~BlockReader() { close(fd_); }

std::string_view BlockReader::Next() {
  ssize_t n = ReadFullAt(fd_, block_, BlockSize, offset_);
  if (n < 0) RunError(ErrDiskRead);
  offset_ += n;
  return {block_, static_cast<std::size_t>(n)};
}

int ReplaceWholeFile(const std::string& resolvedPath, std::string_view bytes) {
  // An existing file that this user may not write, or a directory, is not
  // replaced behind the user's back: the same refusal as creating it over.
  struct stat old;
  bool hadOld = stat(resolvedPath.c_str(), &old) == 0;
  if (hadOld) {
    if (S_ISDIR(old.st_mode)) return ErrAccessDenied;
    if (access(resolvedPath.c_str(), W_OK) != 0) return OpenErrorCode(errno, resolvedPath);
  }

  std::string tmpl = resolvedPath + ".tmp-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return OpenErrorCode(errno, resolvedPath);
  std::string tmpPath(name.data());

  bool ok = fchmod(fd, hadOld ? (old.st_mode & 07777) : NewFileMode()) == 0;
  ok = ok && WriteFullAt(fd, bytes.data(), bytes.size(), 0);
  // A failed fsync is never retried: the data it covered may be lost.
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(tmpPath.c_str(), resolvedPath.c_str()) == 0;
  if (!ok) {
    unlink(tmpPath.c_str());
    RunError(ErrDiskWrite);
  }

  // The rename lasts only once the directory itself is flushed. A directory
  // that cannot be opened for reading has nothing to flush through.
  int dirFd = open(DirectoryOf(resolvedPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    bool synced = fsync(dirFd) == 0;
    close(dirFd);
    if (!synced) RunError(ErrDiskWrite);
  }
  return 0;
}

}  // namespace console
