// The file layer, the one place that touches files for the programs: file names
// as the programs give them (code page 850, "\" or "/" between components,
// upper and lower case the same) turned into names of this file system, an
// open data file with its lock and its identity, full reads and writes at an
// offset, directory scans, files read block by block or whole, and the safe
// replacement of a file. Nothing here ends the run: every failure comes back
// as a console::Failure (the run-time error number, its errno, what a failed
// write left, and the notices for the user).
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/result.h"

namespace storage {

// What the file layer has to tell the user beyond its results, in French,
// one line each: a journal set aside or not applied, a link not followed, a
// file system without locks. They come with the value (or the failure) of
// the call that found them; the command-line programs print them on their
// error stream.
using Notices = std::vector<std::string>;
using WriteState = console::WriteState;

// Converts the CP850 path to the file system's encoding (UTF-8), accepts "\"
// as a separator, and takes for each component the entry of its directory
// that matches it without regard to ASCII case: among several, the first in
// byte order, whatever the spelling given, so that every program reaches the
// same file; for a component inside the path a directory, for the last one
// anything but a directory, while an entry of that kind matches. A component
// that matches nothing is kept as written (so that creating a new file uses
// the name given). The one resolver of staredit, colorset and starcat. Only
// a name that several entries match is looked at (stat) to rank them.
std::string ResolvePath(std::string_view cp850Path);
// A name given on a command line (UTF-8), found as ResolvePath finds it; a
// name that code page 850 cannot spell is taken as it is.
std::string ResolveGivenPath(const std::string& utf8);

// True when an entry of any kind (file or directory) exists under the CP850
// name, "*" and "?" matching in the last component. A symbolic link counts as
// the entry it leads to: a dangling one is not there.
bool FileExists(std::string_view name);

// The failure of an open that failed with errno err: 2 file not found, 3
// path not found (a directory of the path is missing), 5 access denied.
console::Failure OpenFailure(int err, const std::string& resolvedPath);

// The run-time error number of a failed open of a data file, for a program
// that knows only those: the open's own (2, 3, 5) and a journal that could
// not be played back (101); whatever else keeps the file from the program
// (another program holds it, a journal that may not be applied) is access
// denied.
int RunErrorOfOpen(const console::Failure& failure);

// n bytes at this offset, retrying after a signal and after a short count.
// ReadFullAt gives the bytes read, fewer than n only at the end of the file,
// or 100; WriteFullAt writes all n bytes, or fails with 101.
console::Result<std::size_t> ReadFullAt(int fd, void* buffer, std::size_t n, off_t offset);
console::Status WriteFullAt(int fd, const void* bytes, std::size_t n, off_t offset);

// Calls visit with the name of each entry of the directory ("" is the current
// one), "." and ".." left out, until visit returns true. Returns whether it
// did; a directory that cannot be read has no entry.
bool ScanDirectory(const std::string& dir, const std::function<bool(std::string_view)>& visit);

// Results of the file layer beyond the run-time error numbers.
// Another program holds the lock of the file: nothing was changed.
constexpr int ErrFileInUse = 1000;
// The change can only be made in place, and no rollback journal can be made
// beside the file (a directory where nothing can be created): nothing was
// changed.
constexpr int ErrNoJournal = 1001;
// A wait for a lock (with wait asked for) ended by SIGINT or SIGTERM:
// nothing was changed. The failure's cause is the signal.
constexpr int ErrInterrupted = 1002;
// A file larger than the bound its reader gives: nothing of it was read.
constexpr int ErrTooLarge = 1003;
// A journal beside the file, or named by the file's mark, that may not be
// played back (another user's, a link, a directory, one that cannot be
// read, or one that this open cannot apply): the file is not written, and
// not read where it may be half changed. The notices name the journal.
constexpr int ErrJournal = 1004;

// How long a wait for a lock (wait asked for) lasts at most, in seconds; 0
// (the default) without a limit. While a wait lasts, SIGINT and SIGTERM end
// it with ErrInterrupted.
void SetWaitLimit(double seconds);

// What a path names, through its links. Missing only when the system says
// that no such file exists (ENOENT): any other failure of stat (EIO, ELOOP,
// EACCES, ...) is NotAccessible, so that it never counts as missing.
enum class FileKind { Missing, Regular, Other, NotAccessible };
FileKind KindOfFile(const std::string& resolvedPath);

// Whether the directory holds an entry of this name, of any kind: a link is
// not followed (a dangling one is there).
bool EntryExists(const std::string& resolvedPath);

// What a path shows once an open of it has failed, for a message that names
// what stands in the way in the order a user looks: something there that can
// be looked at (stat), a regular file, its size, readable, writable (looked
// at only with write; true otherwise). Looked up again from the path (stat,
// access), on the way to a message only: the open has already decided.
struct Refusal {
  bool found = false;
  bool regular = false;
  off_t size = 0;
  bool readable = false;
  bool writable = false;
};
Refusal WhyRefused(const std::string& resolvedPath, bool write);

// No bound on a read.
constexpr std::size_t NoBound = static_cast<std::size_t>(-1);

// The lock that an open takes: an advisory open file description lock, so
// that it belongs to this open file and ends with it, and two opens in one
// process exclude each other as two programs do. A program holds a lock on
// each data file that it may write for as long as it may write it: shared
// for changes of a record in place, exclusive for a rewrite of the whole
// file or its replacement.
enum class Lock {
  None,
  Shared,     // the whole file: keeps out a program that rewrites it
  Exclusive,  // the whole file, open for writing: keeps out every other lock
  // An editor's: shared on every byte but the one that serialises appends
  // (File::LockAppend), open for writing, never waited for.
  Editing,
};

// What an open does before the file is used (RecoverFile in journal.cpp):
// nothing (an input that no program of the suite writes), or the recovery of
// a change that a killed program left half made, for a reader (a journal
// that may not be applied only stops it where the file may be half changed)
// or for a writer (any such journal stops it).
enum class Recovery { None, ForReading, ForWriting };

struct OpenOptions {
  bool write = false;  // open for writing too (Exclusive and Editing imply it)
  Lock lock = Lock::None;
  bool wait = false;  // wait for other programs' locks (and their journals')
  Recovery recovery = Recovery::ForReading;
  // A file larger than this is refused from its size, before anything is
  // read: ErrTooLarge.
  std::size_t maxBytes = NoBound;
};

// An open stored file (a regular file that is not a view of the kernel's
// state: /proc, /sys and their kind report regular files whose bytes are
// made as they are read), with the lock it was opened with, the path it was
// opened by, where that path's links lead, and its status (device, inode,
// owner, mode, links, size) as the open found it.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens the stored file at this (already resolved) path: the path itself
  // (never through a link; a link is followed as the kernel's
  // fs.protected_symlinks would, and its end opened), without blocking (a
  // named pipe never keeps the open waiting), locked as asked (should the
  // file be replaced while the lock is waited for, the new one is opened),
  // looked at once (fstat), then recovered as asked. Fails with the open's
  // error (2, 3, 5), 5 for anything but a stored file, ErrFileInUse,
  // ErrInterrupted, ErrTooLarge, ErrJournal, or 101 when a journal could not
  // be played back.
  static console::Result<File> Open(const std::string& resolvedPath, const OpenOptions& options);

  int Fd() const { return fd_; }
  // The path it was opened by, and where that path's links lead.
  const std::string& Path() const { return path_; }
  const std::string& Target() const { return target_; }
  // Its status as the open found it (or the last Refresh).
  const struct stat& Stat() const { return stat_; }
  off_t Size() const { return stat_.st_size; }
  // Looks at the file again (fstat): 100 when that fails.
  console::Status Refresh();
  // Whether the path still names this very file (its device and inode): a
  // file that another program has put in its place is not written behind
  // its back. 101 when it does not.
  console::Status StillNamed() const;

  bool Held() const { return fd_ >= 0 && lock_ != Lock::None; }
  bool Exclusive() const { return fd_ >= 0 && lock_ == Lock::Exclusive; }
  // Whether the file was recovered for a writer (at its open, or since).
  bool RecoveredForWriting() const { return recovery_ == Recovery::ForWriting; }
  // Recovers the file as an open does (Recovery, above), its notices added
  // to notices; fails as File::Open's recovery.
  console::Status Recover(Recovery recovery, bool wait, Notices& notices);
  // An editor's lock: takes or leaves the lock that one editor at a time
  // holds while it reads the file's end and appends (it waits a moment for
  // another editor's append). ErrFileInUse, or 5.
  console::Status LockAppend();
  void UnlockAppend();

  // The bytes at offset (fewer only at the end of the file), or 100.
  console::Result<std::size_t> ReadAt(void* buffer, std::size_t n, off_t offset) const;
  // The whole file from its start, or ErrTooLarge when it holds more than
  // maxBytes (then nothing is kept), or 100.
  console::Result<std::string> ReadAll(std::size_t maxBytes = NoBound) const;

  // What the open has to tell the user.
  Notices notices;

  void Close();
  // Cuts the file back to length (after a failed write that grew it): 101.
  console::Status Truncate(off_t length);
  // Takes over an open file that holds an exclusive lock, at this path
  // (links followed): the new file of a replacement. Its status is looked
  // at when it is next needed.
  void Adopt(int fd, const std::string& path, const std::string& target);
  bool StatusKnown() const { return known_; }

 private:
  int fd_ = -1;
  Lock lock_ = Lock::None;
  Recovery recovery_ = Recovery::None;
  std::string path_, target_;
  struct stat stat_ {};
  bool known_ = false;
};

// The read of a whole data file for a program that only reads it: a shared
// lock for as long as the read lasts (so that no in-place change is seen
// half made), the recovery, the bytes, and the notices of the open.
struct Contents {
  std::string bytes;
  Notices notices;
};
console::Result<Contents> ReadDataFile(const std::string& resolvedPath, bool wait = false,
                                       std::size_t maxBytes = NoBound);

// The bytes of an input file that no program of the suite writes (a sights
// file, a CSV, a reference table, an almanac's input): a stored file, opened
// for reading only, refused from its size when larger than maxBytes, before
// anything is read (ErrTooLarge; also when it grows beyond it meanwhile).
// Fails as File::Open, or with 100.
console::Result<std::string> ReadInputFile(const std::string& resolvedPath, std::size_t maxBytes);

// An open file read block by block from the start, for readers that stop as
// soon as they have what they need.
class BlockReader {
 public:
  explicit BlockReader(const File& file) : fd_(file.Fd()) {}
  // A reader of a file whose open failed: it gives no bytes, and the failure.
  explicit BlockReader(console::Failure failure) : status_(std::move(failure)) {}
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  // Success, or the last failed read (100); after a failure Next gives no
  // more bytes.
  const console::Status& Status() const { return status_; }
  // The next block of the file, empty at its end or after a failure. The view
  // lasts until the next call.
  std::string_view Next();
  // The bytes handed out so far.
  off_t Consumed() const { return offset_; }

 private:
  static constexpr std::size_t BlockSize = 64 * 1024;
  int fd_ = -1;
  console::Status status_;
  off_t offset_ = 0;
  char block_[BlockSize];
};

// How a whole-file replacement may rewrite the file in place when no
// journal can be made beside it.
enum class Unjournaled {
  Refuse,    // ErrNoJournal, nothing changed
  OneWrite,  // a small file: its length reserved, then written in one pwrite
  Risk,      // the user accepts that a kill can leave part old, part new
};

struct ReplaceOptions {
  // The file opened with an exclusive lock (or a closed one for a file yet
  // to be made); once the file is replaced it holds the new one. Without it
  // the replacement opens and locks the file for itself.
  File* file = nullptr;
  // Without a file given: wait for other programs' locks.
  bool wait = false;
  Unjournaled unjournaled = Unjournaled::Refuse;
  // The status that the file given was opened with still holds: nothing
  // else could change it since (a short run under its exclusive lock), so
  // that its owner, mode and links are not looked at again.
  bool statusCurrent = false;
};

// Replaces or creates the file at this (already resolved) path with these
// bytes, so that a failure or a kill at any point leaves the old file or the
// new one whole, and the file stays what its owner made it:
// - through a symbolic link (also a dangling one) the file it leads to is
//   replaced or created, and the link stays;
// - the new file is made in the same directory, unnamed (O_TMPFILE) where the
//   file system offers it, given a temporary name of this layer's own form
//   only just before it is renamed over the old one, and locked from the
//   start; the old file's owner, group, mode and extended attributes (ACLs
//   included) are given to it, or a new file's default mode;
// - a file with several hard links, or one that no new file can replace (a
//   directory this user may not write, or that has no room for an entry, an
//   owner or an attribute that cannot be given, a mount point of a single
//   file where rename gives EBUSY or EXDEV) is rewritten in place through a
//   rollback journal beside it (the old length and the old bytes of the
//   changed range, flushed before the first write, removed once the new
//   bytes are flushed); where no journal can be made, as options say;
// - only a missing file (ENOENT) is made anew; any other failure to open
//   it, or an existing file that is not a stored file, is access denied;
// - a leftover journal is played back and leftover temporaries are removed
//   first (RecoverFile), unless the file given was opened so.
// Gives the notices; fails with the run-time error number that fits when
// nothing could be written (3 missing directory, 5 access denied),
// ErrFileInUse, ErrInterrupted, ErrJournal, ErrNoJournal, or 101 when a
// write failed (with the errno and what the file holds).
console::Result<Notices> ReplaceWholeFile(const std::string& resolvedPath, std::string_view bytes,
                                          const ReplaceOptions& options = {});

// Writes bytes at offset into the open file, whose length is oldLength,
// through a rollback journal: the file afterwards holds them, or, after a
// kill or a failure, its old bytes and length. Fails with ErrNoJournal
// (nothing written: no journal, or no mark on the file, can be made), or
// 101.
console::Status WriteThroughJournal(File& file, off_t oldLength, off_t offset,
                                    std::string_view bytes);

// Reserves the blocks for n bytes at this offset without changing the file's
// size, so that writing them cannot run out of space halfway: Reserved, or
// Unsupported where the file system cannot reserve (EOPNOTSUPP); 101 with the
// errno when there is no room (ENOSPC, EFBIG, ...).
enum class Reservation { Reserved, Unsupported };
console::Result<Reservation> ReserveSpace(int fd, off_t offset, std::size_t n);

}  // namespace storage
