#include "storage/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp850.h"
#include "storage/files_internal.h"

namespace storage {

namespace {

bool IsDirectory(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (console::AsciiUpper(a[i]) != console::AsciiUpper(b[i])) return false;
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
    } else if (p < pattern.size() && (pattern[p] == '?' || console::AsciiUpper(pattern[p]) ==
                                                               console::AsciiUpper(name[n]))) {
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
  std::string path = console::Cp850ToUtf8(cp850Path);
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
    console::Utf8ToCp850(entry, entryName);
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
  fd = -1;
  std::string end;
  if (!detail::FollowLinks(resolvedPath, end)) return console::ErrAccessDenied;
  fd = open(resolvedPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return OpenErrorCode(errno, resolvedPath);
  if (!IsStoredFile(fd)) {
    close(fd);
    fd = -1;
    return console::ErrAccessDenied;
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

namespace detail {

int LastCause = 0;

// A failure to write: its cause kept for LastFailureCause.
int WriteFailure(int err) {
  LastCause = err;
  return console::ErrDiskWrite;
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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool FlushDirectory(const std::string& dir) {
  // Only a directory that this user may not read (mode -wx) cannot be
  // flushed by anyone but its owner: its entries are left to the system.
  // Any other failure to open it (EMFILE, EIO, ...) is a failed flush.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    if (errno == EACCES) return true;
    LastCause = errno;
    return false;
  }
  bool synced = fsync(dirFd) == 0;
  if (!synced) LastCause = errno;
  close(dirFd);
  return synced;
}

// The path that a chain of symbolic links ends at, whether or not that
// exists; the path itself when it is not a link (or the chain is too long:
// the calls that follow then report it). A link in a sticky directory that
// anyone may write is followed only when it belongs to this user or to the
// directory's owner, as the kernel's fs.protected_symlinks has it: another
// user's link there could lead anywhere this user may write.
bool FollowLinks(const std::string& path, std::string& end) {
  std::string p = path;
  end = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      end = p;
      return true;
    }
    struct stat dir;
    if (st.st_uid != geteuid() && stat(DirectoryOf(p).c_str(), &dir) == 0 &&
        (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) && st.st_uid != dir.st_uid) {
      Notice(p +
             " : lien symbolique d'un autre utilisateur dans un répertoire partagé "
             "(sticky) : il n'est pas suivi");
      errno = EACCES;
      return false;
    }
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = readlink(p.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
      end = p;
      return true;
    }
    std::string next(target.data(), static_cast<std::size_t>(n));
    if (next.empty()) {
      end = p;
      return true;
    }
    if (next[0] != '/') next = InDirectory(DirectoryOf(p), next);
    p = next;
  }
  end = path;
  return true;
}

std::vector<std::string> Notices;

void Notice(std::string text) {
  // The same notice once: a journal looked at by several opens of a run.
  for (const std::string& n : Notices)
    if (n == text) return;
  Notices.push_back(std::move(text));
}

WriteState LastState = WriteState::Old;

std::string BesideName(const std::string& path, std::string_view tail) {
  std::string::size_type slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return dir + ShortBase(BaseName(path), tail.size()) + std::string(tail);
}

std::string ShortBase(const std::string& base, std::size_t suffixLength) {
  constexpr std::size_t NameMax = 255;
  if (base.size() + suffixLength <= NameMax) return base;
  std::uint64_t h = 14695981039346656037ull;
  for (char c : base) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  static constexpr char Hex[] = "0123456789abcdef";
  std::string tag = "~";
  for (int k = 15; k >= 0; --k) tag += Hex[(h >> (4 * k)) & 15];
  std::size_t keep = NameMax - suffixLength - tag.size();
  return base.substr(0, keep) + tag;
}

}  // namespace detail

using namespace detail;

int LastFailureCause() { return LastCause; }

WriteState LastWriteState() { return LastState; }

std::vector<std::string> TakeFileNotices() {
  std::vector<std::string> taken;
  taken.swap(Notices);
  return taken;
}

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

namespace {

int ReadAll(BlockReader& file, std::string& bytes, std::size_t maxBytes) {
  bytes.clear();
  for (std::string_view block; !(block = file.Next()).empty();) {
    if (bytes.size() + block.size() > maxBytes) {
      bytes.clear();
      return ErrTooLarge;
    }
    bytes += block;
  }
  return file.Status();
}

}  // namespace

int ReadWholeFile(const std::string& resolvedPath, std::string& bytes) {
  BlockReader file(resolvedPath);
  return ReadAll(file, bytes, NoBound);
}

int ReadWholeFile(const FileLock& lock, const std::string& resolvedPath, std::string& bytes,
                  bool wait) {
  BlockReader file(lock, resolvedPath, wait);
  return ReadAll(file, bytes, NoBound);
}

int ReadDataFile(const std::string& resolvedPath, std::string& bytes, bool wait,
                 std::size_t maxBytes) {
  bytes.clear();
  FileLock lock;
  if (int code = lock.Acquire(resolvedPath, false, wait); code != 0) return code;
  struct stat st;
  if (maxBytes != NoBound && fstat(lock.Fd(), &st) == 0 &&
      static_cast<std::uintmax_t>(st.st_size) > maxBytes)
    return ErrTooLarge;
  BlockReader file(lock, resolvedPath, wait);
  return ReadAll(file, bytes, maxBytes);
}

int ReadInputFile(const std::string& resolvedPath, std::string& bytes, std::size_t maxBytes) {
  bytes.clear();
  int fd;
  if (int code = OpenDataFile(resolvedPath, O_RDONLY, fd); code != 0) return code;
  struct stat st;
  int code = 0;
  if (fstat(fd, &st) != 0) {
    LastCause = errno;
    code = console::ErrDiskRead;
  } else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
    code = ErrTooLarge;
  }
  char block[64 * 1024];
  for (off_t at = 0; code == 0;) {
    ssize_t n = ReadFullAt(fd, block, sizeof block, at);
    if (n < 0) {
      LastCause = errno;
      code = console::ErrDiskRead;
    } else if (n == 0) {
      break;
    } else if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      code = ErrTooLarge;
    } else {
      bytes.append(block, static_cast<std::size_t>(n));
      at += n;
    }
  }
  close(fd);
  if (code != 0) bytes.clear();
  return code;
}

BlockReader::BlockReader(const std::string& resolvedPath) {
  // The open comes first, so that a missing file or directory is reported
  // as such; the recovery then works on the file found, through this open.
  status_ = OpenDataFile(resolvedPath, O_RDONLY, fd_);
  if (status_ == 0) status_ = RecoverFile(fd_, resolvedPath, false);
}

BlockReader::BlockReader(const FileLock& lock, const std::string& resolvedPath, bool wait) {
  // The lock's open file, borrowed.
  fd_ = lock.Held() ? lock.Fd() : -1;
  owned_ = false;
  status_ = fd_ >= 0 ? RecoverFile(fd_, resolvedPath, false, wait) : console::ErrFileNotOpen;
}

BlockReader::~BlockReader() {
  if (fd_ >= 0 && owned_) close(fd_);
}

std::string_view BlockReader::Next() {
  if (status_ != 0) return {};
  ssize_t n = ReadFullAt(fd_, block_, BlockSize, offset_);
  if (n < 0) {
    LastCause = errno;
    status_ = console::ErrDiskRead;
    return {};
  }
  offset_ += n;
  return {block_, static_cast<std::size_t>(n)};
}

}  // namespace storage
