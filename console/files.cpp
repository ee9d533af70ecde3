#include "console/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp850.h"

namespace console {

namespace {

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

// The entry of dir that matches name without regard to case: the first in
// byte order among those of the wanted kind (a directory for a component
// inside the path, anything else for the last one), else the first in byte
// order of any kind, else name itself. The spelling asked for plays no part,
// so that every program reaches the same entry.
std::string MatchInDirectory(const std::string& dir, const std::string& name, bool wantDirectory) {
  std::string best, bestOfKind;
  ScanDirectory(dir, [&](std::string_view entry) {
    if (!SameIgnoringCase(entry, name)) return false;
    if (best.empty() || entry < best) best = entry;
    if (bestOfKind.empty() || entry < bestOfKind) {
      std::string full = (dir.empty() ? "" : dir == "/" ? "/" : dir + "/") + std::string(entry);
      // A link counts as what it leads to; a dangling one is not a directory.
      if (IsDirectory(full) == wantDirectory) bestOfKind = entry;
    }
    return false;
  });
  if (!bestOfKind.empty()) return bestOfKind;
  return best.empty() ? name : best;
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
    // prefix is the directory so far ("" for the current one, "/" for the root).
    std::string dir = i == 0 ? "" : (prefix.empty() ? "/" : prefix);
    resolved += MatchInDirectory(dir, part, i + 1 < parts.size());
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

bool ReserveSpace(int fd, off_t offset, std::size_t n) {
  if (n == 0) return true;
  int r;
  do {
    r = fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, static_cast<off_t>(n));
  } while (r != 0 && errno == EINTR);
  return r == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
}

namespace {

constexpr std::string_view TempInfix = ".tmp-";
constexpr std::size_t TempSuffixLength = 6;
constexpr std::string_view TempLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string BaseName(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path that a chain of symbolic links ends at, whether or not that
// exists; the path itself when it is not a link (or the chain is too long:
// the calls that follow then report it).
std::string FollowLinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = readlink(p.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return p;
    std::string next(target.data(), static_cast<std::size_t>(n));
    if (next.empty()) return p;
    if (next[0] != '/') {
      std::string dir = DirectoryOf(p);
      next = (dir == "/" ? "/" : dir + "/") + next;
    }
    p = next;
  }
  return path;
}

bool IsOurTemporary(std::string_view entry, std::string_view base) {
  if (entry.size() != base.size() + TempInfix.size() + TempSuffixLength) return false;
  if (entry.substr(0, base.size()) != base) return false;
  if (entry.substr(base.size(), TempInfix.size()) != TempInfix) return false;
  for (char c : entry.substr(base.size() + TempInfix.size()))
    if (TempLetters.find(c) == std::string_view::npos) return false;
  return true;
}

std::string TemporaryName(const std::string& path) {
  unsigned char random[TempSuffixLength];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static unsigned counter = 0;
    unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
    for (unsigned char& r : random) r = static_cast<unsigned char>(seed >>= 3);
  }
  std::string name = path + std::string(TempInfix);
  for (unsigned char r : random) name += TempLetters[r % TempLetters.size()];
  return name;
}

// The last resort, for a file that a new one cannot replace: its bytes are
// rewritten where they are. The space is reserved first, so that a full disk
// stops the rewrite before it begins; a crash in the middle leaves the file
// partly rewritten.
int RewriteInPlace(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return OpenErrorCode(errno, path);
  bool ok = ReserveSpace(fd, 0, bytes.size());
  ok = ok && WriteFullAt(fd, bytes.data(), bytes.size(), 0);
  ok = ok && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok) RunError(ErrDiskWrite);
  return 0;
}

// A failed creation of the new file that rewriting in place can get round:
// the directory may not be written, or has no room for one more entry.
bool CreationRefused(int err) {
  return err == EACCES || err == EPERM || err == ENOSPC || err == EDQUOT || err == EMLINK;
}

// Removes the files named PATH.tmp-XXXXXX (six letters or digits) beside the
// file at path (links already followed), dir being its directory.
void RemoveTemporaries(const std::string& path, const std::string& dir) {
  std::string base = BaseName(path);
  std::vector<std::string> leftovers;
  ScanDirectory(dir, [&](std::string_view entry) {
    if (IsOurTemporary(entry, base)) leftovers.emplace_back(entry);
    return false;
  });
  for (const std::string& name : leftovers) unlink((dir + "/" + name).c_str());
}

}  // namespace

int ReplaceWholeFile(const std::string& resolvedPath, std::string_view bytes) {
  // Through a symbolic link the file it leads to is replaced (or created),
  // so that the link stays a link.
  const std::string path = FollowLinks(resolvedPath);
  const std::string dir = DirectoryOf(path);

  // An existing file that this user may not write, or a directory, is not
  // replaced behind the user's back: the same refusal as creating it over.
  struct stat old;
  bool hadOld = stat(path.c_str(), &old) == 0;
  if (hadOld) {
    if (S_ISDIR(old.st_mode)) return ErrAccessDenied;
    if (access(path.c_str(), W_OK) != 0) return OpenErrorCode(errno, path);
  }

  // What a kill left behind in an earlier save or creation goes first.
  RemoveTemporaries(path, dir);

  // A file with other names too keeps them all only if it stays the same file.
  if (hadOld && old.st_nlink > 1) return RewriteInPlace(path, bytes);

  // The new file has no name until it is complete (O_TMPFILE), where the file
  // system offers it; elsewhere it is made under a temporary name.
  mode_t mode = hadOld ? (old.st_mode & 07777) : NewFileMode();
  std::string tmpPath;
  int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  bool unnamed = fd >= 0;
  if (!unnamed && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int tries = 0; tries < 100; ++tries) {
      tmpPath = TemporaryName(path);
      fd = open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0 || errno != EEXIST) break;
    }
  }
  if (fd < 0) {
    int err = errno;
    if (hadOld && CreationRefused(err)) return RewriteInPlace(path, bytes);
    return OpenErrorCode(err, path);
  }
  auto discard = [&] {
    close(fd);
    if (!tmpPath.empty()) unlink(tmpPath.c_str());
  };

  // The old file's owner and group; a user who may not give them to a new
  // file keeps them by rewriting the old one.
  if (hadOld) {
    struct stat made;
    if (fstat(fd, &made) != 0) {
      discard();
      RunError(ErrDiskWrite);
    }
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        fchown(fd, old.st_uid, old.st_gid) != 0) {
      int err = errno;
      discard();
      if (err == EPERM) return RewriteInPlace(path, bytes);
      RunError(ErrDiskWrite);
    }
  }

  // After the owner: a change of owner clears the set-user-ID bits.
  bool ok = fchmod(fd, mode) == 0;
  ok = ok && ReserveSpace(fd, 0, bytes.size());
  ok = ok && WriteFullAt(fd, bytes.data(), bytes.size(), 0);
  // A failed fsync is never retried: the data it covered may be lost.
  ok = ok && fsync(fd) == 0;
  if (ok && unnamed) {
    // The name comes just before the rename, and the file is closed after
    // it, so that a kill leaves a named file only while these two calls run.
    // Linking the descriptor itself needs CAP_DAC_READ_SEARCH; anyone may
    // link it through /proc.
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    auto linkTo = [&](const std::string& name) {
      int r = linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
      if (r != 0 && (errno == ENOENT || errno == EPERM))
        r = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
      return r == 0;
    };
    // A file that does not exist yet is given its own name at once: there
    // is nothing to rename over, and no moment with another name.
    bool created = !hadOld && linkTo(path);
    for (int tries = 0; !created && tries < 100; ++tries) {
      tmpPath = TemporaryName(path);
      if (linkTo(tmpPath)) break;
      int err = errno;
      tmpPath.clear();
      if (err != EEXIST) break;
    }
    ok = created || (!tmpPath.empty() && rename(tmpPath.c_str(), path.c_str()) == 0);
    if (ok) tmpPath.clear();
    ok = (close(fd) == 0) && ok;
  } else {
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(tmpPath.c_str(), path.c_str()) == 0;
    if (ok) tmpPath.clear();
  }
  if (!ok) {
    if (!tmpPath.empty()) unlink(tmpPath.c_str());
    RunError(ErrDiskWrite);
  }

  // The rename lasts only once the directory itself is flushed. A directory
  // that cannot be opened for reading has nothing to flush through.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    bool synced = fsync(dirFd) == 0;
    close(dirFd);
    if (!synced) RunError(ErrDiskWrite);
  }
  return 0;
}

}  // namespace console
