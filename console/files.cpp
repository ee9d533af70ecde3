#include "console/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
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
// inside the path, an existing file of any other kind for the last one),
// else the first in byte order among the links that lead nowhere (through
// which a file is created), else the first of any kind, else name itself.
// A directory, and a dangling link beside a file, are thus skipped. The
// spelling asked for plays no part, so that every program reaches the same
// entry.
std::string MatchInDirectory(const std::string& dir, const std::string& name, bool wantDirectory) {
  std::string best[3];  // by rank: any, dangling link, of the wanted kind
  ScanDirectory(dir, [&](std::string_view entry) {
    if (!SameIgnoringCase(entry, name)) return false;
    std::string full = (dir.empty() ? "" : dir == "/" ? "/" : dir + "/") + std::string(entry);
    struct stat st;
    int rank = 0;
    if (stat(full.c_str(), &st) == 0)
      rank = S_ISDIR(st.st_mode) == wantDirectory ? 2 : 0;
    else if (!wantDirectory && lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      rank = 1;
    for (int r = 0; r <= rank; ++r)
      if (best[r].empty() || entry < best[r]) best[r] = entry;
    return false;
  });
  for (int r = 2; r >= 0; --r)
    if (!best[r].empty()) return best[r];
  return name;
}

// "*" any run of characters, "?" exactly one; ASCII letters match either case.
bool WildMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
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

bool FileExists(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  std::size_t sep = name.find_last_of("\\/");
  std::string_view last = sep == std::string_view::npos ? name : name.substr(sep + 1);
  if (last.empty()) return false;

  if (last.find_first_of("*?") == std::string_view::npos) {
    // A symbolic link counts as what it leads to: a dangling one is a
    // missing file, which the start-up offers to create.
    struct stat st;
    return stat(ResolvePath(name).c_str(), &st) == 0;
  }
  std::string dir;
  if (sep == std::string_view::npos)
    dir = ".";
  else if (sep == 0)
    dir = "/";
  else
    dir = ResolvePath(name.substr(0, sep));
  std::string entryName;
  return ScanDirectory(dir, [&](std::string_view entry) {
    // Entry names are matched as the program sees them, in code page 850.
    Utf8ToCp850(entry, entryName);
    return WildMatch(last, entryName);
  });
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

int OpenDataFile(const std::string& resolvedPath, int flags, int& fd) {
  fd = open(resolvedPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return OpenErrorCode(errno, resolvedPath);
  if (!IsStoredFile(fd)) {
    close(fd);
    fd = -1;
    return ErrAccessDenied;
  }
  return 0;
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

int LastCause = 0;

// A failure to write: its cause kept for LastFailureCause.
int WriteFailure(int err) {
  LastCause = err;
  return ErrDiskWrite;
}

std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InDirectory(const std::string& dir, std::string_view name) {
  return (dir == "/" ? "/" : dir + "/") + std::string(name);
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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

bool FlushDirectory(const std::string& dir) {
  // A directory that cannot be opened for reading has nothing to flush
  // through.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return true;
  bool synced = fsync(dirFd) == 0;
  if (!synced) LastCause = errno;
  close(dirFd);
  return synced;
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
    if (next[0] != '/') next = InDirectory(DirectoryOf(p), next);
    p = next;
  }
  return path;
}

// Temporary files are named BASE.~sxt-XXXXXXXXXXXXXXXX.tmp (sixteen lower-case
// hexadecimal digits), the journal BASE.~sxt-journal: forms that neither a
// user nor another program gives a file.
constexpr std::string_view TempInfix = ".~sxt-";
constexpr std::string_view TempSuffix = ".tmp";
constexpr std::size_t TempDigits = 16;
constexpr std::string_view JournalSuffix = ".~sxt-journal";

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
  std::string name = path + std::string(TempInfix);
  for (unsigned char r : random) {
    name += Hex[r >> 4];
    name += Hex[r & 15];
  }
  return name + std::string(TempSuffix);
}

std::string JournalName(const std::string& path) { return path + std::string(JournalSuffix); }

// Removes the temporaries of this layer's form beside the file at path
// (links already followed), dir being its directory, whose lock no live
// process holds: the lock is taken, the name checked to be still that file,
// and only then is it removed.
void RemoveTemporaries(const std::string& path, const std::string& dir) {
  std::string base = BaseName(path);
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

// The journal's bytes: "SXTJRNL1", then little-endian 64-bit numbers: the
// file's old length, the offset of the saved range and its length, the
// saved bytes, and last a checksum (FNV-1a) of everything before it. A
// journal that does not check out was never complete, so the file was not
// yet touched.
constexpr std::string_view JournalMagic = "SXTJRNL1";

void PutNumber(std::string& out, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

std::uint64_t GetNumber(std::string_view in, std::size_t at) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(in[at + k]);
  return v;
}

std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

std::string JournalBytes(off_t oldLength, off_t offset, std::string_view saved) {
  std::string j(JournalMagic);
  PutNumber(j, static_cast<std::uint64_t>(oldLength));
  PutNumber(j, static_cast<std::uint64_t>(offset));
  PutNumber(j, saved.size());
  j += saved;
  PutNumber(j, Checksum(j));
  return j;
}

struct JournalEntry {
  off_t oldLength = 0;
  off_t offset = 0;
  std::string_view saved;
};

bool ParseJournal(std::string_view j, JournalEntry& e) {
  constexpr std::size_t Head = JournalMagic.size() + 24;
  if (j.size() < Head + 8 || j.substr(0, JournalMagic.size()) != JournalMagic) return false;
  std::uint64_t length = GetNumber(j, JournalMagic.size() + 16);
  if (length != j.size() - Head - 8) return false;
  if (GetNumber(j, j.size() - 8) != Checksum(j.substr(0, j.size() - 8))) return false;
  std::uint64_t oldLength = GetNumber(j, JournalMagic.size());
  std::uint64_t offset = GetNumber(j, JournalMagic.size() + 8);
  constexpr std::uint64_t Max = static_cast<std::uint64_t>(INT64_MAX) / 2;
  if (oldLength > Max || offset > Max || offset + length > oldLength) return false;
  e.oldLength = static_cast<off_t>(oldLength);
  e.offset = static_cast<off_t>(offset);
  e.saved = j.substr(Head, length);
  return true;
}

// Puts the journal's old bytes and length back into the open file.
bool PlayBack(int fd, const JournalEntry& e) {
  bool ok = WriteFullAt(fd, e.saved.data(), e.saved.size(), e.offset);
  ok = ok && ftruncate(fd, e.oldLength) == 0;
  ok = ok && fsync(fd) == 0;
  if (!ok) LastCause = errno;
  return ok;
}

// A journal being written or one that a killed program left: whoever takes
// its lock plays it back (a live writer holds the lock until the journal is
// gone, so this waits for it). 0, 5 (a journal that cannot be played back:
// another user's, or a file that cannot be written), 101.
int RollBackJournal(const std::string& path, const std::string& dir) {
  const std::string name = JournalName(path);
  for (int tries = 0; tries < 100; ++tries) {
    int jfd = open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (jfd < 0) return errno == ENOENT ? 0 : ErrAccessDenied;
    struct stat held, named;
    if (LockWhole(jfd, F_WRLCK, true) != 0 || fstat(jfd, &held) != 0) {
      close(jfd);
      return ErrAccessDenied;
    }
    if (lstat(name.c_str(), &named) != 0 || !SameFile(held, named)) {
      // Its writer finished with it, or another program played it back.
      close(jfd);
      continue;
    }
    std::string bytes(static_cast<std::size_t>(held.st_size), '\0');
    ssize_t got = ReadFullAt(jfd, bytes.data(), bytes.size(), 0);
    JournalEntry e;
    if (got == static_cast<ssize_t>(bytes.size()) && ParseJournal(bytes, e)) {
      int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        close(jfd);
        return ErrAccessDenied;
      }
      bool ok = PlayBack(fd, e);
      close(fd);
      if (!ok) {
        close(jfd);
        return ErrDiskWrite;
      }
    }
    unlink(name.c_str());
    bool synced = FlushDirectory(dir);
    close(jfd);
    return synced ? 0 : ErrDiskWrite;
  }
  return ErrAccessDenied;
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

// A rollback journal for one in-place change, held (made, locked, flushed)
// from Begin until End.
class Journal {
 public:
  ~Journal() {
    if (fd_ >= 0) close(fd_);
  }
  // 0 once the journal is durable; ErrNoJournal when none can be made here;
  // 101 when it cannot be written.
  int Begin(const std::string& path, off_t oldLength, off_t offset, std::string_view saved) {
    path_ = path;
    dir_ = DirectoryOf(path);
    name_ = JournalName(path);
    const std::string bytes = JournalBytes(oldLength, offset, saved);
    for (int tries = 0; tries < 100; ++tries) {
      // A journal appears whole, under its lock, or not at all.
      int fd = open(dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      bool unnamed = fd >= 0;
      if (!unnamed && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        fd = open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno != EEXIST) return ErrNoJournal;
        if (int code = RollBackJournal(path_, dir_); code != 0) return code;
        continue;
      }
      fd_ = fd;
      if (LockWhole(fd_, F_WRLCK, false) != 0) return Abandon(unnamed, ErrNoJournal);
      if (!WriteFullAt(fd_, bytes.data(), bytes.size(), 0) || fsync(fd_) != 0)
        return Abandon(unnamed, WriteFailure(errno));
      if (unnamed) {
        if (!LinkUnnamed(fd_, name_)) {
          int err = errno;
          close(fd_);
          fd_ = -1;
          if (err != EEXIST) return ErrNoJournal;
          if (int code = RollBackJournal(path_, dir_); code != 0) return code;
          continue;
        }
      } else {
        // Between its creation and its lock, a program that found it empty
        // and unlocked may have removed it.
        struct stat held, named;
        if (fstat(fd_, &held) != 0 || lstat(name_.c_str(), &named) != 0 || !SameFile(held, named)) {
          close(fd_);
          fd_ = -1;
          continue;
        }
      }
      if (!FlushDirectory(dir_)) {
        unlink(name_.c_str());
        close(fd_);
        fd_ = -1;
        return ErrDiskWrite;
      }
      return 0;
    }
    return ErrNoJournal;
  }

  // The new bytes are durable: the journal goes. A journal whose removal is
  // lost in a crash only takes the file back to its old bytes.
  void End() {
    unlink(name_.c_str());
    FlushDirectory(dir_);
    close(fd_);
    fd_ = -1;
  }

 private:
  int Abandon(bool unnamed, int code) {
    if (!unnamed) unlink(name_.c_str());
    close(fd_);
    fd_ = -1;
    return code;
  }
  int fd_ = -1;
  std::string path_, dir_, name_;
};

// Writes the bytes at offset through a journal that saves the old bytes of
// the range they overwrite; the file is then cut to newLength. On a failure
// the old bytes are put back at once.
int ChangeThroughJournal(int fd, const std::string& path, off_t oldLength, off_t offset,
                         std::string_view bytes, off_t newLength) {
  // The old bytes that the write covers, and those that cutting the file
  // to a shorter length takes away.
  off_t savedEnd = newLength < oldLength
                       ? oldLength
                       : std::min<off_t>(oldLength, offset + static_cast<off_t>(bytes.size()));
  std::string saved;
  if (savedEnd > offset) {
    saved.resize(static_cast<std::size_t>(savedEnd - offset));
    if (ReadFullAt(fd, saved.data(), saved.size(), offset) != static_cast<ssize_t>(saved.size())) {
      LastCause = errno ? errno : EIO;
      return ErrDiskWrite;
    }
  }
  // With nothing saved the range is empty, at the old end.
  const off_t savedAt = saved.empty() ? std::min(offset, oldLength) : offset;
  Journal journal;
  if (int code = journal.Begin(path, oldLength, savedAt, saved); code != 0) return code;
  bool ok = WriteFullAt(fd, bytes.data(), bytes.size(), offset);
  ok = ok && ftruncate(fd, newLength) == 0;
  ok = ok && fsync(fd) == 0;
  if (!ok) {
    int err = errno;
    JournalEntry e{oldLength, savedAt, saved};
    // Should this fail too, the journal stays for the next open.
    if (!PlayBack(fd, e)) return WriteFailure(err);
    journal.End();
    return WriteFailure(err);
  }
  journal.End();
  return 0;
}

// The file that a new one cannot replace: its bytes are rewritten where they
// are, through the journal, only the range that changes. The space is
// reserved first, so that a full disk stops the rewrite before it begins.
// Without a journal, as the caller chose.
int RewriteInPlace(const std::string& path, std::string_view bytes, Unjournaled unjournaled) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return OpenErrorCode(errno, path);
  struct stat st;
  std::string old;
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    old.resize(static_cast<std::size_t>(st.st_size));
    ok = ReadFullAt(fd, old.data(), old.size(), 0) == static_cast<ssize_t>(old.size());
  }
  if (!ok || ReserveSpace(fd, 0, bytes.size()) == Reservation::NoSpace) {
    int err = errno;
    close(fd);
    return WriteFailure(err);
  }
  // The changed range: from the first byte that differs to the end of the
  // new bytes, less the bytes at its end that are the same.
  std::size_t common = std::min(old.size(), bytes.size());
  std::size_t first = 0;
  while (first < common && old[first] == bytes[first]) ++first;
  std::size_t last = bytes.size();
  if (bytes.size() <= old.size())
    while (last > first && old[last - 1] == bytes[last - 1]) --last;
  if (first == last && old.size() == bytes.size()) {
    close(fd);
    return 0;
  }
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
    code = ok ? 0 : WriteFailure(errno);
  }
  if (close(fd) != 0 && code == 0) code = WriteFailure(errno);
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

int LastFailureCause() { return LastCause; }

FileKind KindOfFile(const std::string& resolvedPath) {
  struct stat st;
  if (stat(resolvedPath.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileKind::Missing;
    return FileKind::NotAccessible;
  }
  return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
}

bool IsStoredFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case EFIVARFS_MAGIC:
    case BPF_FS_MAGIC:
      return false;
    default:
      return true;
  }
}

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

int RecoverFile(const std::string& resolvedPath) {
  const std::string path = FollowLinks(resolvedPath);
  const std::string dir = DirectoryOf(path);
  int code = RollBackJournal(path, dir);
  RemoveTemporaries(path, dir);
  return code;
}

int ReadWholeFile(const std::string& resolvedPath, std::string& bytes) {
  bytes.clear();
  BlockReader file(resolvedPath);
  for (std::string_view block; !(block = file.Next()).empty();) bytes += block;
  return file.Status();
}

int ReadDataFile(const std::string& resolvedPath, std::string& bytes, bool wait) {
  FileLock lock;
  if (int code = lock.Acquire(resolvedPath, false, wait); code != 0) return code;
  return ReadWholeFile(resolvedPath, bytes);
}

BlockReader::BlockReader(const std::string& resolvedPath) {
  // The open comes first, so that a missing file or directory is reported
  // as such; the recovery then works on the file found.
  status_ = OpenDataFile(resolvedPath, O_RDONLY, fd_);
  if (status_ == 0) status_ = RecoverFile(resolvedPath);
}

BlockReader::~BlockReader() {
  if (fd_ >= 0) close(fd_);
}

std::string_view BlockReader::Next() {
  if (status_ != 0) return {};
  ssize_t n = ReadFullAt(fd_, block_, BlockSize, offset_);
  if (n < 0) {
    LastCause = errno;
    status_ = ErrDiskRead;
    return {};
  }
  offset_ += n;
  return {block_, static_cast<std::size_t>(n)};
}

Reservation ReserveSpace(int fd, off_t offset, std::size_t n) {
  if (n == 0) return Reservation::Reserved;
  int r;
  do {
    r = fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, static_cast<off_t>(n));
  } while (r != 0 && errno == EINTR);
  if (r == 0) return Reservation::Reserved;
  return errno == EOPNOTSUPP || errno == ENOSYS ? Reservation::Unsupported : Reservation::NoSpace;
}

int WriteThroughJournal(int fd, const std::string& path, off_t oldLength, off_t offset,
                        std::string_view bytes) {
  off_t newLength = std::max<off_t>(oldLength, offset + static_cast<off_t>(bytes.size()));
  return ChangeThroughJournal(fd, FollowLinks(path), oldLength, offset, bytes, newLength);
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
  // so that the link stays a link.
  const std::string path = FollowLinks(resolvedPath);
  const std::string dir = DirectoryOf(path);

  // Only ENOENT means that there is no file: any other failure leaves the
  // file alone. An existing file that this user may not write, or anything
  // but a stored file, is not replaced behind the user's back.
  struct stat old;
  bool hadOld = stat(path.c_str(), &old) == 0;
  if (!hadOld && errno != ENOENT) return ErrAccessDenied;
  FileLock ownLock;
  FileLock* lock = options.lock ? options.lock : &ownLock;
  if (hadOld) {
    if (!S_ISREG(old.st_mode)) return ErrAccessDenied;
    if (access(path.c_str(), W_OK) != 0) return OpenErrorCode(errno, path);
    if (!lock->Held() || !lock->Exclusive()) {
      if (int code = lock->Acquire(path, true, options.wait); code != 0) return code;
    }
    // The locked file, which a wait may have made a newer one.
    if (fstat(lock->Fd(), &old) != 0) return ErrAccessDenied;
    if (int code = RollBackJournal(path, dir); code != 0) return code;
  }
  RemoveTemporaries(path, dir);
  auto inPlace = [&] { return RewriteInPlace(path, bytes, options.unjournaled); };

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

  // The rename lasts only once the directory itself is flushed.
  if (!FlushDirectory(dir)) {
    close(fd);
    return ErrDiskWrite;
  }
  // The caller's lock moves to the new file, which held it from its making.
  if (options.lock) {
    options.lock->Adopt(fd);
  } else if (close(fd) != 0) {
    return WriteFailure(errno);
  }
  return 0;
}

}  // namespace console
