// The star catalogue file, the one store of the catalogue for every program:
// its descriptor, its lock, the read-ahead of a listing and the check that
// the path still names the file opened. The screen programs read and write
// records by number through it (formats.h's procedures); starcat and sights
// open it with one call that reads it whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/result.h"
#include "formats/formats.h"
#include "storage/files.h"

namespace formats {

// A catalogue's bytes at most: record numbers run from 0 to 32,767.
inline constexpr std::size_t CatalogueBytesMax =
    static_cast<std::size_t>(StarRecordsMax) * StarRecordSize;

// How a program opens the catalogue. Every access but Read recovers the file
// as a writer does: a journal that may not be played back keeps it closed.
enum class CatalogueAccess {
  // The start-up's look at it: open for writing, without a lock; records by
  // number.
  Check,
  // An editor's: the editing lock (shared, as another editor may write
  // other records; it keeps out a program that rewrites the whole file,
  // and appends take its append lock, one editor at a time); records by
  // number and the listing.
  Edit,
  // Read whole under a shared lock that ends with the read.
  Read,
  // Read whole under an exclusive lock, held until the file is replaced (or
  // closed), for a short run that rewrites it.
  Rewrite,
  // As Rewrite, but a name under which there is nothing yet (not even a
  // link) gives an empty catalogue, which Replace makes.
  Create,
};

class CatalogueFile {
 public:
  CatalogueFile() = default;

  // Opens the catalogue at this (already resolved) path; Read, Rewrite and
  // Create read it whole, and refuse a file of more than StarRecordsMax
  // records from its size (ErrTooLarge). Fails as storage::File::Open.
  static console::Result<CatalogueFile> Open(const std::string& resolvedPath,
                                             CatalogueAccess access, bool wait = false);

  // The catalogue at this path, not opened: Replace makes it, or replaces
  // what is there under the lock that it then takes.
  static CatalogueFile At(const std::string& resolvedPath);

  const std::string& Path() const { return path_; }
  // Whether the file exists (only Create opens one that does not).
  bool Exists() const { return exists_; }
  // Read, Rewrite, Create: its whole records, and the bytes after the last.
  const Catalogue& Records() const { return records_; }
  // What the open had to tell the user.
  const storage::Notices& Told() const { return file_.notices; }

  // Check, Edit. Record n, or nothing for a number at or past the end of the
  // file (looked at again first: another editor may have appended since) or
  // a negative one; 100 for a record cut short by the end of the file, or a
  // failed read.
  console::Result<std::optional<StarRecord>> Read(std::int32_t n);
  // The record after the last one read or written (the first, after the
  // open), as a listing reads them: 100 as Read.
  console::Result<StarRecord> ReadNext();
  // Whether ReadNext is at the end, from the size that the open found and
  // the writes since (no system call).
  bool AtEnd() const { return position_ >= size_; }
  // Writes record n whole or not at all: a number past the end leaves the
  // records between as zero bytes, a record that grows the file has its
  // space reserved first (or goes through a journal), and the record asked
  // for past the end by the last Read is appended past whatever another
  // editor appended since. 101 when the path no longer names the file
  // opened, or the record is not written whole; 5 when the append lock
  // cannot be had; 100 when the file cannot be looked at. A negative
  // number writes nothing.
  console::Status Write(std::int32_t n, const StarRecord& record);

  // Rewrite, Create: the file replaced by these records, under the lock
  // held (storage::ReplaceWholeFile); the notices of the replacement.
  console::Result<storage::Notices> Replace(const std::vector<StarRecord>& records,
                                            storage::Unjournaled unjournaled);

 private:
  console::Result<StarRecord> ReadAtPosition();
  console::Status FillCache(off_t offset);
  console::Status RefreshSize();

  storage::File file_;
  std::string path_;
  CatalogueAccess access_ = CatalogueAccess::Check;
  bool exists_ = false;
  Catalogue records_;
  // The listing's place, and the file's size, kept up to date by our own
  // writes, so that the end test needs no system call.
  off_t position_ = 0;
  off_t size_ = 0;
  // The record number last asked for that lay past the end of the file then:
  // the write of that record is an append, which never lands below the end
  // that the file has by then.
  std::int32_t appendNumber_ = -1;
  // Read-ahead for the listing: file bytes [cacheStart_, cacheStart_ +
  // cacheLength_). Emptied by every write, so it never holds stale bytes.
  std::vector<unsigned char> cache_;
  off_t cacheStart_ = 0;
  std::size_t cacheLength_ = 0;
};

}  // namespace formats
