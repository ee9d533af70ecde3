// The safe replacement of a whole file: a new file beside the old one, made
// and locked unnamed, given the old one's owner, mode and attributes, then
// renamed over it; the temporaries of that form and their clean-up; the
// rewrite in place where a new file cannot take the old one's place; and the
// reservation of space.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "storage/files.h"
#include "storage/files_internal.h"

namespace storage {

using namespace detail;

namespace {

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

constexpr std::size_t TempTailSize = TempInfix.size() + TempDigits + TempSuffix.size();

bool IsOurTemporary(std::string_view entry, std::string_view base) {
  if (entry.size() != base.size() + TempInfix.size() + TempDigits + TempSuffix.size()) return false;
  if (entry.substr(0, base.size()) != base) return false;
  entry.remove_prefix(base.size());
  if (entry.substr(0, TempInfix.size()) != TempInfix) return false;
  entry.remove_prefix(TempInfix.size());
  for (char c : entry.substr(0, TempDigits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return entry.substr(TempDigits) == TempSuffix;
}

std::string TemporaryName(const std::string& path) {
  unsigned char random[TempDigits / 2];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static unsigned counter = 0;
    unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
    for (unsigned char& r : random) r = static_cast<unsigned char>(seed >>= 3);
  }
  static constexpr char Hex[] = "0123456789abcdef";
  std::string name = BesideName(path, std::string(TempTailSize, ' '));
  name.resize(name.size() - TempTailSize);
  name += TempInfix;
  for (unsigned char r : random) {
    name += Hex[r >> 4];
    name += Hex[r & 15];
  }
  return name + std::string(TempSuffix);
}

}  // namespace

namespace detail {

// Removes the temporaries of this layer's form beside the file at path
// (links already followed), dir being its directory, whose lock no live
// process holds: the lock is taken, the name checked to be still that file,
// and only then is it removed.
void RemoveTemporaries(const std::string& path, const std::string& dir) {
  std::string base = ShortBase(BaseName(path), TempTailSize);
  std::vector<std::string> leftovers;
  ScanDirectory(dir, [&](std::string_view entry) {
    if (IsOurTemporary(entry, base)) leftovers.emplace_back(entry);
    return false;
  });
  for (const std::string& name : leftovers) {
    std::string full = InDirectory(dir, name);
    int fd = open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (LockWhole(fd, F_RDLCK, false) == 0 && fstat(fd, &held) == 0 &&
        lstat(full.c_str(), &named) == 0 && SameFile(held, named))
      unlink(full.c_str());
    close(fd);
  }
}

// Links the open unnamed file fd under name. Linking the descriptor itself
// needs CAP_DAC_READ_SEARCH; anyone may link it through /proc.
bool LinkUnnamed(int fd, const std::string& name) {
  int r = linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
  if (r != 0 && (errno == ENOENT || errno == EPERM)) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    r = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
  }
  return r == 0;
}

}  // namespace detail

namespace {

// The file that a new one cannot replace: its bytes are rewritten where they
// are, through the journal, only the range that changes. The space is
// reserved first, so that a full disk stops the rewrite before it begins.
// Without a journal, as the caller chose.
// The file is the one open (for writing, exclusively locked) as lockedFd:
// never the path opened again, which another program may have made a link.
int RewriteInPlace(int lockedFd, const std::string& path, std::string_view bytes,
                   Unjournaled unjournaled) {
  LastState = WriteState::Old;
  const int fd = lockedFd;
  struct stat st;
  std::string old;
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    old.resize(static_cast<std::size_t>(st.st_size));
    ok = ReadFullAt(fd, old.data(), old.size(), 0) == static_cast<ssize_t>(old.size());
  }
  if (!ok || ReserveSpace(fd, 0, bytes.size()) == Reservation::NoSpace) {
    return WriteFailure(errno);
  }
  // The changed range: from the first byte that differs to the end of the
  // new bytes, less the bytes at its end that are the same.
  std::size_t common = std::min(old.size(), bytes.size());
  std::size_t first = 0;
  while (first < common && old[first] == bytes[first]) ++first;
  std::size_t last = bytes.size();
  if (bytes.size() <= old.size())
    while (last > first && old[last - 1] == bytes[last - 1]) --last;
  if (first == last && old.size() == bytes.size()) return 0;
  int code =
      ChangeThroughJournal(fd, path, static_cast<off_t>(old.size()), static_cast<off_t>(first),
                           bytes.substr(first, last - first), static_cast<off_t>(bytes.size()));
  if (code == ErrNoJournal && unjournaled != Unjournaled::Refuse) {
    if (unjournaled == Unjournaled::OneWrite) {
      // One call, on reserved space: a kill cannot stop it halfway.
      ssize_t put;
      do {
        put = pwrite(fd, bytes.data(), bytes.size(), 0);
      } while (put < 0 && errno == EINTR);
      ok = put == static_cast<ssize_t>(bytes.size());
      if (put >= 0 && !ok) errno = ENOSPC;
    } else {
      ok = WriteFullAt(fd, bytes.data(), bytes.size(), 0);
    }
    ok = ok && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
    ok = ok && fsync(fd) == 0;
    LastState = ok ? WriteState::New : WriteState::Unknown;
    code = ok ? 0 : WriteFailure(errno);
  }
  return code;
}

// A failed creation of the new file that rewriting in place can get round:
// the directory may not be written, or has no room for one more entry.
bool CreationRefused(int err) {
  return err == EACCES || err == EPERM || err == ENOSPC || err == EDQUOT || err == EMLINK ||
         err == EROFS;
}

// Gives the new file every extended attribute of the old one (ACLs are the
// system.posix_acl_* attributes). False when one cannot be given.
bool CopyAttributes(int from, int to) {
  ssize_t n = flistxattr(from, nullptr, 0);
  if (n < 0) return errno == ENOTSUP;
  if (n == 0) return true;
  std::vector<char> names(static_cast<std::size_t>(n));
  n = flistxattr(from, names.data(), names.size());
  if (n < 0) return false;
  for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    // The mark of a change in place belongs to the old file alone.
    if (std::strcmp(name, MarkAttribute) == 0) continue;
    ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) return false;
    std::vector<char> value(static_cast<std::size_t>(size));
    size = fgetxattr(from, name, value.data(), value.size());
    if (size < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) != 0)
      return false;
  }
  return true;
}

}  // namespace

Reservation ReserveSpace(int fd, off_t offset, std::size_t n) {
  if (n == 0) return Reservation::Reserved;
  int r;
  do {
    r = fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, static_cast<off_t>(n));
  } while (r != 0 && errno == EINTR);
  if (r == 0) return Reservation::Reserved;
  return errno == EOPNOTSUPP || errno == ENOSYS ? Reservation::Unsupported : Reservation::NoSpace;
}

namespace {

// A step of the replacement that finds the file must be rewritten in place.
constexpr int InPlaceInstead = -1;

// The new file beside path, locked before anyone can see it, so that no
// clean-up takes it for a leftover: unnamed until it is complete
// (O_TMPFILE) where the file system offers it, else under a temporary name
// (tmpPath). -1 with errno set when it cannot be made.
int MakeLockedNewFile(const std::string& dir, const std::string& path, std::string& tmpPath) {
  tmpPath.clear();
  int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (int err = LockWhole(fd, F_WRLCK, false); err != 0) {
      close(fd);
      errno = err;
      return -1;
    }
    return fd;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  for (int tries = 0; tries < 100; ++tries) {
    tmpPath = TemporaryName(path);
    fd = open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST) break;
      continue;
    }
    struct stat held, named;
    if (LockWhole(fd, F_WRLCK, false) == 0 && fstat(fd, &held) == 0 &&
        lstat(tmpPath.c_str(), &named) == 0 && SameFile(held, named))
      return fd;
    // Removed as a leftover between its creation and its lock.
    close(fd);
    fd = -1;
    errno = EEXIST;
  }
  tmpPath.clear();
  return -1;
}

// Gives the new file the old one's owner and group, the mode, and the old
// one's extended attributes (from oldFd). 0, InPlaceInstead for what this
// user may not give a new file, or 101.
int GiveOldFilesOwnership(int fd, int oldFd, const struct stat& old, mode_t mode) {
  struct stat made;
  if (fstat(fd, &made) != 0) return WriteFailure(errno);
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0)
    return errno == EPERM ? InPlaceInstead : WriteFailure(errno);
  // After the owner: a change of owner clears the set-user-ID bits. The
  // attributes after the mode: an ACL sets the group bits of the mode.
  if (fchmod(fd, mode) != 0) return WriteFailure(errno);
  return CopyAttributes(oldFd, fd) ? 0 : InPlaceInstead;
}

// Gives the complete new file the path: a file that does not exist yet is
// linked under its own name at once (there is nothing to rename over, and no
// moment with another name); otherwise the unnamed file gets its temporary
// name just before it is renamed over the old one, so that a kill leaves a
// named temporary only while these two calls run. 0, InPlaceInstead,
// ErrFileInUse (another program made the file meanwhile), the open error of
// a refused creation, or 101.
int GiveName(int fd, bool hadOld, const std::string& path, std::string& tmpPath) {
  if (tmpPath.empty() && !hadOld) {
    if (LinkUnnamed(fd, path)) return 0;
    if (errno == EEXIST) return ErrFileInUse;
    return CreationRefused(errno) ? OpenErrorCode(errno, path) : WriteFailure(errno);
  }
  for (int tries = 0; tmpPath.empty(); ++tries) {
    std::string name = TemporaryName(path);
    if (LinkUnnamed(fd, name)) {
      tmpPath = name;
    } else if (errno != EEXIST || tries == 99) {
      return CreationRefused(errno) ? InPlaceInstead : WriteFailure(errno);
    }
  }
  if (rename(tmpPath.c_str(), path.c_str()) == 0) {
    tmpPath.clear();
    return 0;
  }
  // A mount point (a file bound on its own, as containers do) cannot be
  // renamed over: the file stays the same one, rewritten in place.
  return errno == EBUSY || errno == EXDEV ? InPlaceInstead : WriteFailure(errno);
}

}  // namespace

int ReplaceWholeFile(const std::string& resolvedPath, std::string_view bytes,
                     const ReplaceOptions& options) {
  // Through a symbolic link the file it leads to is replaced (or created),
  // so that the link stays a link; never through another user's link in a
  // sticky directory.
  LastState = WriteState::Old;
  std::string path;
  if (!FollowLinks(resolvedPath, path)) return console::ErrAccessDenied;
  const std::string dir = DirectoryOf(path);

  // Only ENOENT means that there is no file: any other failure leaves the
  // file alone. An existing file that this user may not write, or anything
  // but a stored file, is not replaced behind the user's back.
  struct stat old;
  bool hadOld = stat(path.c_str(), &old) == 0;
  if (!hadOld && errno != ENOENT) return console::ErrAccessDenied;
  FileLock ownLock;
  FileLock* lock = options.lock ? options.lock : &ownLock;
  if (hadOld) {
    if (!S_ISREG(old.st_mode)) return console::ErrAccessDenied;
    if (access(path.c_str(), W_OK) != 0) return OpenErrorCode(errno, path);
    if (!lock->Held() || !lock->Exclusive()) {
      if (int code = lock->Acquire(path, true, options.wait); code != 0) return code;
    }
    // The locked file, which a wait may have made a newer one.
    if (fstat(lock->Fd(), &old) != 0) return console::ErrAccessDenied;
    if (int code = RecoverFile(lock->Fd(), path, true, options.wait); code != 0) return code;
    // A journal played back changed the file.
    if (fstat(lock->Fd(), &old) != 0) return console::ErrAccessDenied;
  } else {
    RemoveTemporaries(path, dir);
  }
  auto inPlace = [&] { return RewriteInPlace(lock->Fd(), path, bytes, options.unjournaled); };

  // A file with other names too keeps them all only if it stays the same file.
  if (hadOld && old.st_nlink > 1) return inPlace();

  std::string tmpPath;
  int fd = MakeLockedNewFile(dir, path, tmpPath);
  if (fd < 0) {
    if (hadOld && CreationRefused(errno)) return inPlace();
    return OpenErrorCode(errno, path);
  }
  int code = hadOld ? GiveOldFilesOwnership(fd, lock->Fd(), old, old.st_mode & 07777)
                    : (fchmod(fd, NewFileMode()) == 0 ? 0 : WriteFailure(errno));
  bool ok = code == 0 && ReserveSpace(fd, 0, bytes.size()) != Reservation::NoSpace;
  ok = ok && WriteFullAt(fd, bytes.data(), bytes.size(), 0);
  // A failed fsync is never retried: the data it covered may be lost.
  ok = ok && fsync(fd) == 0;
  if (code == 0 && !ok) code = WriteFailure(errno);
  if (code == 0) code = GiveName(fd, hadOld, path, tmpPath);
  if (code != 0) {
    close(fd);
    if (!tmpPath.empty()) unlink(tmpPath.c_str());
    return code == InPlaceInstead ? inPlace() : code;
  }

  // The rename lasts only once the directory itself is flushed. The name
  // already gives the new file: a crash may still bring the old one back.
  LastState = WriteState::New;
  if (!FlushDirectory(dir)) {
    if (options.lock)
      options.lock->Adopt(fd);
    else
      close(fd);
    return console::ErrDiskWrite;
  }
  // The caller's lock moves to the new file, which held it from its making.
  if (options.lock) {
    options.lock->Adopt(fd);
  } else if (close(fd) != 0) {
    return WriteFailure(errno);
  }
  return 0;
}

}  // namespace storage
