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
    Notices ignored;
    if (LockWhole(fd, F_RDLCK, false, ignored) == 0 && fstat(fd, &held) == 0 &&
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
// The file is the one open (for writing, exclusively locked): never the path
// opened again, which another program may have made a link; old is its
// status, path where its links lead.
console::Status RewriteInPlace(const File& file, const struct stat& old, const std::string& path,
                               std::string_view bytes, Unjournaled unjournaled, Notices& notices) {
  const int fd = file.Fd();
  std::string before(static_cast<std::size_t>(old.st_size), '\0');
  console::Result<std::size_t> got = ReadFullAt(fd, before.data(), before.size(), 0);
  if (!got) return WriteFailure(got.Error().cause);
  if (*got != before.size()) return WriteFailure(EIO);
  if (console::Result<Reservation> reserved = ReserveSpace(fd, 0, bytes.size()); !reserved)
    return std::move(reserved).Error();
  // The changed range: from the first byte that differs to the end of the
  // new bytes, less the bytes at its end that are the same.
  std::size_t common = std::min(before.size(), bytes.size());
  std::size_t first = 0;
  while (first < common && before[first] == bytes[first]) ++first;
  std::size_t last = bytes.size();
  if (bytes.size() <= before.size())
    while (last > first && before[last - 1] == bytes[last - 1]) --last;
  if (first == last && before.size() == bytes.size()) return {};
  console::Status changed = ChangeThroughJournal(
      fd, old, path, static_cast<off_t>(before.size()), static_cast<off_t>(first),
      bytes.substr(first, last - first), static_cast<off_t>(bytes.size()), notices);
  if (changed.Code() != ErrNoJournal || unjournaled == Unjournaled::Refuse) return changed;
  bool ok;
  if (unjournaled == Unjournaled::OneWrite) {
    // One call, on reserved space: a kill cannot stop it halfway.
    ssize_t put;
    do {
      put = pwrite(fd, bytes.data(), bytes.size(), 0);
    } while (put < 0 && errno == EINTR);
    ok = put == static_cast<ssize_t>(bytes.size());
    if (put >= 0 && !ok) errno = ENOSPC;
  } else {
    ok = static_cast<bool>(WriteFullAt(fd, bytes.data(), bytes.size(), 0));
  }
  ok = ok && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  ok = ok && fsync(fd) == 0;
  if (!ok) return WriteFailure(errno, WriteState::Unknown);
  return {};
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

console::Result<Reservation> ReserveSpace(int fd, off_t offset, std::size_t n) {
  if (n == 0) return Reservation::Reserved;
  int r;
  do {
    r = fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, static_cast<off_t>(n));
  } while (r != 0 && errno == EINTR);
  if (r == 0) return Reservation::Reserved;
  if (errno == EOPNOTSUPP || errno == ENOSYS) return Reservation::Unsupported;
  return WriteFailure(errno);
}

namespace {

// A step of the replacement that finds the file must be rewritten in place.
constexpr int InPlaceInstead = -1;
const console::Failure RewriteInstead{InPlaceInstead, 0};

// The new file beside path, locked before anyone can see it, so that no
// clean-up takes it for a leftover: unnamed until it is complete
// (O_TMPFILE) where the file system offers it, else under a temporary name
// (tmpPath). -1 with errno set when it cannot be made.
int MakeLockedNewFile(const std::string& dir, const std::string& path, std::string& tmpPath,
                      Notices& notices) {
  tmpPath.clear();
  int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (int err = LockWhole(fd, F_WRLCK, false, notices); err != 0) {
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
    if (LockWhole(fd, F_WRLCK, false, notices) == 0 && fstat(fd, &held) == 0 &&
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
// one's extended attributes (from oldFd). Fails with RewriteInstead for what
// this user may not give a new file, or 101.
console::Status GiveOldFilesOwnership(int fd, int oldFd, const struct stat& old, mode_t mode) {
  struct stat made;
  if (fstat(fd, &made) != 0) return WriteFailure(errno);
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0)
    return errno == EPERM ? RewriteInstead : WriteFailure(errno);
  // After the owner: a change of owner clears the set-user-ID bits. The
  // attributes after the mode: an ACL sets the group bits of the mode.
  if (fchmod(fd, mode) != 0) return WriteFailure(errno);
  if (!CopyAttributes(oldFd, fd)) return RewriteInstead;
  return {};
}

// Gives the complete new file the path: a file that does not exist yet is
// linked under its own name at once (there is nothing to rename over, and no
// moment with another name); otherwise the unnamed file gets its temporary
// name just before it is renamed over the old one, so that a kill leaves a
// named temporary only while these two calls run. Fails with
// RewriteInstead, ErrFileInUse (another program made the file meanwhile),
// the open error of a refused creation, or 101.
console::Status GiveName(int fd, bool hadOld, const std::string& path, std::string& tmpPath) {
  if (tmpPath.empty() && !hadOld) {
    if (LinkUnnamed(fd, path)) return {};
    if (errno == EEXIST) return console::Failure{ErrFileInUse, 0};
    return CreationRefused(errno) ? OpenFailure(errno, path) : WriteFailure(errno);
  }
  for (int tries = 0; tmpPath.empty(); ++tries) {
    std::string name = TemporaryName(path);
    if (LinkUnnamed(fd, name)) {
      tmpPath = name;
    } else if (errno != EEXIST || tries == 99) {
      return CreationRefused(errno) ? RewriteInstead : WriteFailure(errno);
    }
  }
  if (rename(tmpPath.c_str(), path.c_str()) == 0) {
    tmpPath.clear();
    return {};
  }
  // A mount point (a file bound on its own, as containers do) cannot be
  // renamed over: the file stays the same one, rewritten in place.
  return errno == EBUSY || errno == EXDEV ? RewriteInstead : WriteFailure(errno);
}

// The existing file opened for writing and locked exclusively into file
// (what was open there before goes), or, for a file that does not exist,
// nothing: hadOld says which; path is where the links lead.
console::Status OpenOld(const std::string& resolvedPath, File& file, bool wait, bool& hadOld,
                        std::string& path, Notices& notices) {
  file.Close();
  OpenOptions open;
  open.lock = Lock::Exclusive;
  open.wait = wait;
  open.recovery = Recovery::ForWriting;
  console::Result<File> opened = File::Open(resolvedPath, open);
  if (opened) {
    file = std::move(*opened);
    for (std::string& n : file.notices) Notice(notices, std::move(n));
    file.notices.clear();
    path = file.Target();
    hadOld = true;
    return {};
  }
  console::Failure failure = std::move(opened).Error();
  // Only ENOENT means that there is no file: any other failure leaves the
  // file alone. Through a dangling link the file it leads to is made.
  const bool missing = failure.cause == ENOENT && (failure.code == console::ErrFileNotFound ||
                                                   failure.code == console::ErrPathNotFound);
  if (!missing) {
    if (failure.code == console::ErrFileNotFound || failure.code == console::ErrPathNotFound)
      failure.code = console::ErrAccessDenied;
    return failure;
  }
  for (std::string& n : failure.notices) Notice(notices, std::move(n));
  hadOld = false;
  if (!FollowLinks(resolvedPath, path, notices)) return Denied(EACCES);
  return {};
}

}  // namespace

console::Result<Notices> ReplaceWholeFile(const std::string& resolvedPath, std::string_view bytes,
                                          const ReplaceOptions& options) {
  Notices notices;
  auto fail = [&notices](console::Failure f) { return WithNotices(std::move(f), notices); };
  File own;
  File& file = options.file ? *options.file : own;
  // Through a symbolic link the file it leads to is replaced (or created),
  // so that the link stays a link; never through another user's link in a
  // sticky directory. An existing file that this user may not write, or
  // anything but a stored file, is not replaced behind the user's back.
  std::string path;
  bool hadOld = true;
  if (file.Exclusive()) {
    // The file given, open for writing and locked: its open found where its
    // links lead and what it is.
    path = file.Target();
    if (!options.statusCurrent || !file.StatusKnown())
      if (console::Status looked = file.Refresh(); !looked)
        return fail(Denied(looked.Error().cause));
    if (!file.RecoveredForWriting())
      if (console::Status s = file.Recover(Recovery::ForWriting, options.wait, notices); !s)
        return fail(std::move(s).Error());
  } else if (console::Status s = OpenOld(resolvedPath, file, options.wait, hadOld, path, notices);
             !s) {
    return fail(std::move(s).Error());
  }
  const std::string dir = DirectoryOf(path);
  struct stat old {};
  if (hadOld) old = file.Stat();
  if (!hadOld) RemoveTemporaries(path, dir);
  auto inPlace = [&]() -> console::Result<Notices> {
    if (console::Status s = RewriteInPlace(file, old, path, bytes, options.unjournaled, notices);
        !s)
      return fail(std::move(s).Error());
    return notices;
  };

  // A file with other names too keeps them all only if it stays the same file.
  if (hadOld && old.st_nlink > 1) return inPlace();

  std::string tmpPath;
  int fd = MakeLockedNewFile(dir, path, tmpPath, notices);
  if (fd < 0) {
    if (hadOld && CreationRefused(errno)) return inPlace();
    return fail(OpenFailure(errno, path));
  }
  console::Status made =
      hadOld ? GiveOldFilesOwnership(fd, file.Fd(), old, old.st_mode & 07777)
             : (fchmod(fd, NewFileMode()) == 0 ? console::Status() : WriteFailure(errno));
  if (made) {
    if (console::Result<Reservation> r = ReserveSpace(fd, 0, bytes.size()); !r)
      made = std::move(r).Error();
  }
  if (made) made = WriteFullAt(fd, bytes.data(), bytes.size(), 0);
  // A failed fsync is never retried: the data it covered may be lost.
  if (made && fsync(fd) != 0) made = WriteFailure(errno);
  if (made) made = GiveName(fd, hadOld, path, tmpPath);
  if (!made) {
    close(fd);
    if (!tmpPath.empty()) unlink(tmpPath.c_str());
    if (made.Code() == InPlaceInstead) return inPlace();
    return fail(std::move(made).Error());
  }

  // The rename lasts only once the directory itself is flushed. The name
  // already gives the new file: a crash may still bring the old one back.
  console::Status flushed = FlushDirectory(dir, WriteState::New);
  // The caller's file becomes the new one, which held its lock from its
  // making.
  if (options.file) {
    file.Adopt(fd, resolvedPath, path);
  } else if (close(fd) != 0 && flushed) {
    flushed = WriteFailure(errno, WriteState::New);
  }
  if (!flushed) return fail(std::move(flushed).Error());
  return notices;
}

}  // namespace storage
