// The file layer's helpers that its sources share (files.cpp, locks.cpp,
// journal.cpp, replace.cpp); the programs include storage/files.h only.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "storage/files.h"

namespace storage::detail {

// The cause (errno) of the last failure, for LastFailureCause.
extern int LastCause;

// A failure to write: its cause kept for LastFailureCause; console::ErrDiskWrite.
int WriteFailure(int err);

// The directory of path ("." or "/" when it has none), and a name inside dir.
std::string DirectoryOf(const std::string& path);
std::string InDirectory(const std::string& dir, std::string_view name);

bool SameFile(const struct stat& a, const struct stat& b);

// Flushes the directory's entries; false (cause kept) when that fails.
bool FlushDirectory(const std::string& dir);

// The path that a chain of symbolic links ends at (files.cpp). False (errno
// EACCES, a notice given) when a link of the chain lies in a sticky directory
// that anyone may write and belongs neither to this user nor to the
// directory's owner: such a link is not followed, as the kernel does with
// fs.protected_symlinks.
bool FollowLinks(const std::string& path, std::string& end);

// A notice for the user, in French, kept for TakeFileNotices.
void Notice(std::string text);

// The outcome of the last write failure, for LastWriteState.
extern WriteState LastState;

// An open file description lock on the whole file, or on a range of it
// (locks.cpp). 0, EAGAIN (held by another), EINTR (a wait ended by SIGINT or
// SIGTERM), or another errno. Where the file system has no locks (ENOLCK,
// EINVAL, EOPNOTSUPP, ENOSYS) it counts as granted, and a notice says so once.
int LockWhole(int fd, short type, bool wait);
int LockRange(int fd, short type, off_t start, off_t length, bool wait);

// The name in dir of the file base with this suffix, within NAME_MAX: a base
// too long for the suffix is cut and followed by a hash of the whole base.
std::string BaseName(const std::string& path);
std::string ShortBase(const std::string& base, std::size_t suffixLength);
// The name beside path (in its directory, written as path writes it) of its
// base, shortened for tail, followed by tail.
std::string BesideName(const std::string& path, std::string_view tail);

// Temporary files are named BASE.~sxt-XXXXXXXXXXXXXXXX.tmp (sixteen lower-case
// hexadecimal digits), the journal BASE.~sxt-journal: forms that neither a
// user nor another program gives a file.
inline constexpr std::string_view TempInfix = ".~sxt-";
inline constexpr std::string_view TempSuffix = ".tmp";
inline constexpr std::size_t TempDigits = 16;
inline constexpr std::string_view JournalSuffix = ".~sxt-journal";

// The extended attribute that marks a file while it is changed in place: it
// names the journal (its absolute path), so that the file's other names
// (hard links, bind mounts) find it.
inline constexpr char MarkAttribute[] = "user.sxt.journal";

// The largest file that a journal may be made for (and so the bound of a
// journal's read): far above the largest catalogue (32,768 records of 41
// bytes), the parameter memory and the lines file.
inline constexpr off_t JournalFileMax = 16 << 20;

// The leftover temporaries beside the file at path removed, and the open
// unnamed file fd linked under name (replace.cpp).
void RemoveTemporaries(const std::string& path, const std::string& dir);
bool LinkUnnamed(int fd, const std::string& name);

// A change written through a journal (journal.cpp).
int ChangeThroughJournal(int fd, const std::string& path, off_t oldLength, off_t offset,
                         std::string_view bytes, off_t newLength);

}  // namespace storage::detail
