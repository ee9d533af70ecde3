#include "console/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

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

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// The entry of dir that matches name without regard to case, or name itself.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = readdir(d)) {
    std::string entry = e->d_name;
    if (SameIgnoringCase(entry, name)) {
      found = entry;
      break;
    }
  }
  closedir(d);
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

// Whole-file reads and replacements.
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
  if (fd < 0) RunError(OpenErrorCode(errno, resolvedPath));
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    RunError(ErrAccessDenied);
  }
  std::string bytes;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      RunError(ErrDiskRead);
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
  ok = ok && WriteAll(fd, bytes);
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
