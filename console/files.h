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

namespace console {

// Converts the CP850 path to the file system's encoding (UTF-8), accepts "\"
// as a separator, and takes for each component the entry of its directory
// that matches it without regard to ASCII case: among several, the first in
// byte order, whatever the spelling given, so that every program reaches the
// same file; for a component inside the path a directory, for the last one
// anything but a directory, while an entry of that kind matches. A component
// that matches nothing is kept as written (so that creating a new file uses
// the name given). The one resolver of staredit, colorset and starcat.
std::string ResolvePath(std::string_view cp850Path);

// The run-time error number for an errno of a failed open: 2 file not found,
// 3 path not found (a directory of the path is missing), 5 access denied.
int OpenErrorCode(int err, const std::string& resolvedPath);

// Opens the (already resolved) path with these open flags (O_CLOEXEC is
// added); a failure ends the run with OpenErrorCode.
int OpenOrRunError(const std::string& resolvedPath, int flags);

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

// A file read block by block from the start, for readers that stop as soon
// as they have what they need. The open is checked as for ReadWholeFile.
class BlockReader {
 public:
  explicit BlockReader(const std::string& resolvedPath);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  // The next block of the file, empty at its end; a failed read ends the run
  // with error 100. The view lasts until the next call.
  std::string_view Next();
  // The bytes handed out so far.
  off_t Consumed() const { return offset_; }

 private:
  static constexpr std::size_t BlockSize = 64 * 1024;
  int fd_;
  off_t offset_ = 0;
  char block_[BlockSize];
};

// Whole-file reads and replacements.
// The bytes of the existing file at this (already resolved) path. A failed
// open ends the run with the error number that fits it (2, 3, 5; anything but
// a regular file, such as a directory, a named pipe or a device, gives 5), a
// failed read with 100.
std::string ReadWholeFile(const std::string& resolvedPath);

// Replaces or creates the file at this (already resolved) path with these
// bytes, so that a failure or a kill at any point leaves the old file or the
// new one whole, and the file stays what its owner made it:
// - through a symbolic link (also a dangling one) the file it leads to is
//   replaced or created, and the link stays;
// - the new file is made in the same directory, unnamed (O_TMPFILE) where the
//   file system offers it, given a temporary name PATH.tmp-XXXXXX only just
//   before it is renamed over the old one; the old file's owner, group and
//   mode are given to it, or a new file's default mode;
// - a file with several hard links, or one that no new file can replace (a
//   directory this user may not write, or that has no room for an entry, an
//   owner that cannot be given) is rewritten in place as the last resort:
//   the space reserved, the bytes written, the file cut to their length and
//   flushed; only there can a crash leave the file partly rewritten;
// - temporary files of this naming that a kill left beside it are removed.
// Returns 0, or, when nothing could be written (the old file may not be
// written, or the new one not created), the run-time error number that fits
// (3 missing directory, 5 access denied). A failure after that removes the
// new file and ends the run with error 101.
int ReplaceWholeFile(const std::string& resolvedPath, std::string_view bytes);

// Reserves the blocks for n bytes at this offset without changing the file's
// size, so that writing them cannot run out of space halfway. True when done,
// or when the file system cannot reserve; false (errno set: ENOSPC, EFBIG,
// ...) when the space is not there.
bool ReserveSpace(int fd, off_t offset, std::size_t n);

}  // namespace console
