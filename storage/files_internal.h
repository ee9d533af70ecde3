// The file layer's helpers that its sources share (files.cpp, openfile.cpp,
// locks.cpp, journal.cpp, replace.cpp); the programs include storage/files.h
// only.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "storage/files.h"

namespace storage::detail {

// A failure to read or to write, with its errno (EIO where the system gave
// none): console::ErrDiskRead, console::ErrDiskWrite. A write failure says
// what the file holds.
console::Failure ReadFailure(int err);
console::Failure WriteFailure(int err, WriteState state = WriteState::Old);
// A failure of access denied (5), with its cause.
console::Failure Denied(int err = 0);
// The failure with these notices before its own.
console::Failure WithNotices(console::Failure failure, const Notices& notices);

// Adds a notice for the user, unless the same one is already there (a
// journal looked at twice in one call).
void Notice(Notices& notices, std::string text);

// The directory of path ("." or "/" when it has none), and a name inside dir.
std::string DirectoryOf(const std::string& path);
std::string InDirectory(const std::string& dir, std::string_view name);

bool SameFile(const struct stat& a, const struct stat& b);

// A stored data file (files.cpp): a regular file (st is its status) that is
// not a view of the kernel's state.
bool IsStoredFile(int fd, const struct stat& st);

// Flushes the directory's entries; 101 with the cause (and state) when that
// fails.
console::Status FlushDirectory(const std::string& dir, WriteState state = WriteState::Old);

// The path that a chain of symbolic links ends at (files.cpp). False (a
// notice given) when a link of the chain lies in a sticky directory that
// anyone may write and belongs neither to this user nor to the directory's
// owner: such a link is not followed, as the kernel does with
// fs.protected_symlinks.
bool FollowLinks(const std::string& path, std::string& end, Notices& notices);

// An open file description lock on the whole file, or on a range of it
// (locks.cpp). 0, EAGAIN (held by another), EINTR (a wait ended by SIGINT or
// SIGTERM; signal says which), or another errno. Where the file system has
// no locks (ENOLCK, EINVAL, EOPNOTSUPP, ENOSYS) it counts as granted, and a
// notice says so, once a run. waited tells whether the lock had to be
// waited for.
struct LockWait {
  bool waited = false;
  int signal = 0;
};
int LockWhole(int fd, short type, bool wait, Notices& notices, LockWait* how = nullptr);
int LockRange(int fd, short type, off_t start, off_t length, bool wait, Notices& notices,
              LockWait* how = nullptr);
// The byte that editors lock, one at a time, while they append; their shared
// lock covers every byte before it.
inline constexpr off_t AppendLockAt = static_cast<off_t>(1) << 62;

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

// Makes the file open as fd, whose status is st, whole again before it is
// used, and removes the temporaries that killed programs left beside it
// (only those of this layer's form whose lock no live process holds); path
// is where the file's links lead (journal.cpp). The journals looked at are
// the one beside the path and the one that the file's mark names (a change
// made through another name of the file). A journal is played back only
// through fd, only when it was made for this very file (its device and
// inode; through an open of fd for reading only, the same open file is
// opened again for writing through /proc/self/fd, never through its path)
// in a state that it can have been left in (its length, every byte of the
// changed range old or new), and only when it is a regular file, not a
// link, of one link, owned by this user or by the file's owner and writable
// by no one else. A stale journal (made for another file, or for this one
// before a later change) and a damaged one are set aside under a name that
// says so, with a notice; one that may not be played back is left, with a
// notice, and then mustWrite (or a file that may be half changed) gives
// ErrJournal. Fails with ErrFileInUse (a live program changes the file in
// place; with wait, after the wait), ErrInterrupted, ErrJournal, or 101 when
// playing back fails. changed tells whether the file's bytes changed.
console::Status RecoverFile(int fd, const struct stat& st, const std::string& path, bool mustWrite,
                            bool wait, Notices& notices, bool& changed);

// A change written through a journal (journal.cpp); st is the file's status,
// path where its links lead; what the recovery of another program's journal
// found meanwhile goes into notices.
console::Status ChangeThroughJournal(int fd, const struct stat& st, const std::string& path,
                                     off_t oldLength, off_t offset, std::string_view bytes,
                                     off_t newLength, Notices& notices);

}  // namespace storage::detail
