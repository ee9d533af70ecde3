// The file layer, the one place that touches files for the programs: file names
// as the programs give them (code page 850, "\" or "/" between components,
// upper and lower case the same) turned into names of this file system, the
// run-time error number that fits a failed open, full reads and writes at an
// offset, directory scans, files read block by block or whole, and the safe
// replacement of a file.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

// Converts the CP850 path to the file system's encoding (UTF-8), accepts "\"
// as a separator, and takes for each component the entry of its directory
// that matches it without regard to ASCII case: among several, the first in
// byte order, whatever the spelling given, so that every program reaches the
// same file; for a component inside the path a directory, for the last one
// anything but a directory, while an entry of that kind matches. A component
// that matches nothing is kept as written (so that creating a new file uses
// the name given). The one resolver of staredit, colorset and starcat.
std::string ResolvePath(std::string_view cp850Path);

// True when an entry of any kind (file or directory) exists under the CP850
// name, "*" and "?" matching in the last component. A symbolic link counts as
// the entry it leads to: a dangling one is not there.
bool FileExists(std::string_view name);

// The run-time error number for an errno of a failed open: 2 file not found,
// 3 path not found (a directory of the path is missing), 5 access denied.
int OpenErrorCode(int err, const std::string& resolvedPath);

// Opens the stored file at this (already resolved) path with these open
// flags (O_CLOEXEC and O_NONBLOCK added: a named pipe never keeps the open
// waiting). Returns 0 with fd set, or the run-time error number: that of
// OpenErrorCode for a failed open, 5 for anything but a stored file.
int OpenDataFile(const std::string& resolvedPath, int flags, int& fd);

// n bytes at this offset, retrying after a signal and after a short count.
// ReadFullAt returns the bytes read, fewer than n only at the end of the file,
// or -1 (errno set). WriteFullAt returns whether all n bytes were written
// (errno set when not).
ssize_t ReadFullAt(int fd, void* buffer, std::size_t n, off_t offset);
bool WriteFullAt(int fd, const void* bytes, std::size_t n, off_t offset);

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
// nothing was changed. InterruptingSignal() says which.
constexpr int ErrInterrupted = 1002;
// A file larger than the bound its reader gives: nothing of it was read.
constexpr int ErrTooLarge = 1003;
// A journal beside the file, or named by the file's mark, that may not be
// played back (another user's, a link, a directory, one that cannot be
// read, or one that this open cannot apply): the file is not written, and
// not read where it may be half changed. The notices name the journal.
constexpr int ErrJournal = 1004;

// The errno of the last failure that the file layer returned as 100 or 101
// (ENOSPC, EFBIG, EIO, ...), so that a caller can say why.
int LastFailureCause();

// What the file holds after the last failure returned as 101: its old
// content (nothing of the change is left), the new one (the change is in
// place, but a step of its end failed: the journal's removal, the flush of
// the directory), or not known.
enum class WriteState { Old, New, Unknown };
WriteState LastWriteState();

// What the file layer has to tell the user beyond its results, in French,
// one line each, since the last call: a journal set aside or not applied, a
// link not followed, a file system without locks. The command-line programs
// print them on their error stream.
std::vector<std::string> TakeFileNotices();

// How long a wait for a lock (wait asked for) lasts at most, in seconds; 0
// (the default) without a limit. While a wait lasts, SIGINT and SIGTERM end
// it with ErrInterrupted.
void SetWaitLimit(double seconds);
int InterruptingSignal();

// What a path names, through its links. Missing only when the system says
// that no such file exists (ENOENT): any other failure of stat (EIO, ELOOP,
// EACCES, ...) is NotAccessible, so that it never counts as missing.
enum class FileKind { Missing, Regular, Other, NotAccessible };
FileKind KindOfFile(const std::string& resolvedPath);

// A stored data file: a regular file that is not a view of the kernel's
// state (/proc, /sys and their kind report regular files of size 0 whose
// bytes are made as they are read).
bool IsStoredFile(int fd);

// An advisory lock on a data file (an open file description lock, so that
// it belongs to this open file and ends with it, and two opens in one
// process exclude each other as two programs do). A program holds a lock on
// each data file that it may write for as long as it may write it: shared
// for changes of a record in place, exclusive for a rewrite of the whole file
// or its replacement.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the existing stored file at this (already resolved) path, waiting
  // for other programs' locks or not. Should the file be replaced while this
  // waits, the new one is locked. Returns 0, ErrFileInUse, ErrInterrupted,
  // or the run-time error number of a failed open (2, 3, 5; 5 as well for
  // anything but a stored file). An exclusive lock needs the file open for
  // writing.
  int Acquire(const std::string& resolvedPath, bool exclusive, bool wait);
  // The lock of an editor that changes records in place: the file opened
  // for writing, shared, on every byte but the one that serialises appends
  // (AppendLock), never waiting.
  int AcquireForEditing(const std::string& resolvedPath);
  // Takes or leaves the lock that one editor at a time holds while it reads
  // the file's end and appends (it waits a moment for another editor's
  // append). 0, or ErrFileInUse.
  int LockAppend();
  void UnlockAppend();

  void Release();
  bool Held() const { return fd_ >= 0; }
  bool Exclusive() const { return exclusive_; }
  // The locked open file.
  int Fd() const { return fd_; }
  // Takes over an open file that already holds an exclusive lock.
  void Adopt(int fd);

 private:
  int fd_ = -1;
  bool exclusive_ = false;
};

// Makes the file open as fd (at this already resolved path) whole again
// before it is used, and removes the temporary files that killed programs
// left beside it (only those of this layer's form whose lock no live process
// holds). Every open of a data file, to read or to write, begins with it.
// The journals looked at are the one beside the path and the one that the
// file's mark names (a change made through another name of the file). A
// journal is played back only through fd, only when it was made for this
// very file (its device and inode; through an open of fd for reading only,
// the same open file is opened again for writing through /proc/self/fd,
// never through its path) in a state that it can have been left in
// (its length, every byte of the changed range old or new), and only when
// it is a regular file, not a link, of one link, owned by this user or by
// the file's owner and writable by no one else. A stale journal (made for
// another file, or for this one before a later change) and a damaged one
// are set aside under a name that says so, with a notice; one that may not
// be played back is left, with a notice, and then mustWrite (or a file that
// may be half changed) gives ErrJournal. Returns 0, ErrFileInUse (a live
// program changes the file in place; with wait, after the wait),
// ErrInterrupted, ErrJournal, or 101 when playing back fails.
int RecoverFile(int fd, const std::string& resolvedPath, bool mustWrite, bool wait = false);

// The bytes of the existing stored file at this (already resolved) path,
// after RecoverFile. Returns 0; the error number of a failed open (2, 3, 5;
// 5 for anything but a stored file); ErrJournal, ErrFileInUse; 100 for a
// failed read.
int ReadWholeFile(const std::string& resolvedPath, std::string& bytes);
// The same through the open file of a lock that is held.
int ReadWholeFile(const FileLock& lock, const std::string& resolvedPath, std::string& bytes,
                  bool wait = false);

// No bound on a read.
constexpr std::size_t NoBound = static_cast<std::size_t>(-1);

// The read-open of a data file for a program that only reads it: a shared
// lock for as long as the read lasts (so that no in-place change is seen
// half made), RecoverFile, the whole bytes. A file larger than maxBytes is
// refused from its size, before anything is read (and a file that grows
// beyond it while it is read is refused too): ErrTooLarge. Returns 0,
// ErrFileInUse (while another program rewrites the file, unless wait),
// ErrInterrupted, ErrTooLarge, or as ReadWholeFile.
int ReadDataFile(const std::string& resolvedPath, std::string& bytes, bool wait = false,
                 std::size_t maxBytes = NoBound);

// The bytes of an input file that no program of the suite writes (a sights
// file, a CSV, a reference table, an almanac's input): a stored file, opened
// for reading only, refused from its size when larger than maxBytes, before
// anything is read (ErrTooLarge; also when it grows beyond it meanwhile).
// Returns 0, the error number of a failed open (2, 3, 5), ErrTooLarge, or
// 100 for a failed read (LastFailureCause says why).
int ReadInputFile(const std::string& resolvedPath, std::string& bytes, std::size_t maxBytes);

// A file read block by block from the start, for readers that stop as soon
// as they have what they need. The open is checked as for ReadWholeFile;
// Status() tells how it went.
class BlockReader {
 public:
  explicit BlockReader(const std::string& resolvedPath);
  // Through the open file of a lock that is held.
  BlockReader(const FileLock& lock, const std::string& resolvedPath, bool wait = false);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  // 0, or the error number of the failed open or of the last failed read
  // (100); after a failure Next gives no more bytes.
  int Status() const { return status_; }
  // The next block of the file, empty at its end or after a failure. The view
  // lasts until the next call.
  std::string_view Next();
  // The bytes handed out so far.
  off_t Consumed() const { return offset_; }

 private:
  static constexpr std::size_t BlockSize = 64 * 1024;
  int fd_ = -1;
  bool owned_ = true;
  int status_ = 0;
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
  // An exclusive lock that the caller holds on the file (or an empty one for
  // a file yet to be made); once the file is replaced it holds the new one.
  // Without it the replacement takes the lock for itself.
  FileLock* lock = nullptr;
  // Without a lock given: wait for other programs' locks.
  bool wait = false;
  Unjournaled unjournaled = Unjournaled::Refuse;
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
// - only ENOENT from stat means that the file is missing; any other failure,
//   or an existing file that is not a stored file, is access denied;
// - a leftover journal is played back and leftover temporaries are removed
//   first (RecoverFile).
// Returns 0; the run-time error number that fits when nothing could be
// written (3 missing directory, 5 access denied); ErrFileInUse; ErrNoJournal;
// 101 when a write failed (the old file then stays; LastFailureCause says
// why).
int ReplaceWholeFile(const std::string& resolvedPath, std::string_view bytes,
                     const ReplaceOptions& options = {});

// Writes bytes at offset into the open file at path (links followed) whose
// length is oldLength, through a rollback journal: the file afterwards holds
// them, or, after a kill or a failure, its old bytes and length. Returns 0,
// ErrNoJournal (nothing written: no journal, or no mark on the file, can be
// made) or 101.
int WriteThroughJournal(int fd, const std::string& path, off_t oldLength, off_t offset,
                        std::string_view bytes);

// Reserves the blocks for n bytes at this offset without changing the file's
// size, so that writing them cannot run out of space halfway.
enum class Reservation {
  Reserved,
  Unsupported,  // the file system cannot reserve (EOPNOTSUPP)
  NoSpace,      // errno set: ENOSPC, EFBIG, ...
};
Reservation ReserveSpace(int fd, off_t offset, std::size_t n);

}  // namespace storage
