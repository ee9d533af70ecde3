// The file layer's helpers that its sources share (files.cpp, locks.cpp,
// journal.cpp, replace.cpp); the programs include console/files.h only.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace console::detail {

// The cause (errno) of the last failure, for LastFailureCause.
extern int LastCause;

// A failure to write: its cause kept for LastFailureCause; ErrDiskWrite.
int WriteFailure(int err);

// The directory of path ("." or "/" when it has none), and a name inside dir.
std::string DirectoryOf(const std::string& path);
std::string InDirectory(const std::string& dir, std::string_view name);

bool SameFile(const struct stat& a, const struct stat& b);

// Flushes the directory's entries; false (cause kept) when that fails.
bool FlushDirectory(const std::string& dir);

// The path that a chain of symbolic links ends at (files.cpp).
std::string FollowLinks(const std::string& path);

// An open file description lock on the whole file (locks.cpp).
int LockWhole(int fd, short type, bool wait);

// Temporary files are named BASE.~sxt-XXXXXXXXXXXXXXXX.tmp (sixteen lower-case
// hexadecimal digits), the journal BASE.~sxt-journal: forms that neither a
// user nor another program gives a file.
inline constexpr std::string_view TempInfix = ".~sxt-";
inline constexpr std::string_view TempSuffix = ".tmp";
inline constexpr std::size_t TempDigits = 16;
inline constexpr std::string_view JournalSuffix = ".~sxt-journal";

// The leftover temporaries beside the file at path removed, and the open
// unnamed file fd linked under name (replace.cpp).
void RemoveTemporaries(const std::string& path, const std::string& dir);
bool LinkUnnamed(int fd, const std::string& name);

// The journal beside path played back, and a change written through a
// journal (journal.cpp).
int RollBackJournal(const std::string& path, const std::string& dir);
int ChangeThroughJournal(int fd, const std::string& path, off_t oldLength, off_t offset,
                         std::string_view bytes, off_t newLength);

}  // namespace console::detail
