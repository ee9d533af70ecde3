// The star catalogue file: its open for each kind of program, records by
// number with the listing's read-ahead, writes whole or not at all, and the
// whole file read and replaced.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "formats/catalogue.h"

namespace formats {

namespace {

constexpr off_t RecordSize = StarRecordSize;
constexpr std::size_t CacheCapacity = 1024 * StarRecordSize;

console::Failure CutShort() { return {console::ErrDiskRead, 0}; }

}  // namespace

console::Result<CatalogueFile> CatalogueFile::Open(const std::string& resolvedPath,
                                                   CatalogueAccess access, bool wait) {
  storage::OpenOptions options;
  options.wait = wait;
  options.recovery = storage::Recovery::ForWriting;
  const bool whole = access != CatalogueAccess::Check && access != CatalogueAccess::Edit;
  switch (access) {
    case CatalogueAccess::Check:
      options.write = true;
      break;
    case CatalogueAccess::Edit:
      options.lock = storage::Lock::Editing;
      break;
    case CatalogueAccess::Read:
      options.lock = storage::Lock::Shared;
      options.recovery = storage::Recovery::ForReading;
      break;
    case CatalogueAccess::Rewrite:
    case CatalogueAccess::Create:
      options.lock = storage::Lock::Exclusive;
      break;
  }
  if (whole) options.maxBytes = CatalogueBytesMax;
  CatalogueFile c;
  c.path_ = resolvedPath;
  c.access_ = access;
  console::Result<storage::File> opened = storage::File::Open(resolvedPath, options);
  if (!opened) {
    const console::Failure& f = opened.Error();
    // Nothing under the name at all (a dangling link is something): a
    // catalogue to be made.
    if (access == CatalogueAccess::Create && f.cause == ENOENT &&
        (f.code == console::ErrFileNotFound || f.code == console::ErrPathNotFound) &&
        !storage::EntryExists(resolvedPath))
      return c;
    return std::move(opened).Error();
  }
  c.file_ = std::move(*opened);
  c.exists_ = true;
  c.size_ = c.file_.Size();
  if (!whole) {
    c.cache_.resize(CacheCapacity);
    return c;
  }
  console::Result<std::string> bytes = c.file_.ReadAll(CatalogueBytesMax);
  if (!bytes) {
    console::Failure failure = std::move(bytes).Error();
    failure.notices.insert(failure.notices.begin(), c.file_.notices.begin(), c.file_.notices.end());
    return failure;
  }
  c.records_ = CatalogueOfBytes(*bytes);
  // A reader's lock lasts as long as its read.
  if (access == CatalogueAccess::Read) {
    storage::Notices told = std::move(c.file_.notices);
    c.file_.Close();
    c.file_.notices = std::move(told);
  }
  return c;
}

CatalogueFile CatalogueFile::At(const std::string& resolvedPath) {
  CatalogueFile c;
  c.path_ = resolvedPath;
  c.access_ = CatalogueAccess::Create;
  return c;
}

console::Status CatalogueFile::FillCache(off_t offset) {
  cacheStart_ = offset;
  cacheLength_ = 0;
  console::Result<std::size_t> got = file_.ReadAt(cache_.data(), cache_.size(), offset);
  if (!got) return std::move(got).Error();
  cacheLength_ = *got;
  return {};
}

// The record at the position, which then moves on; a record cut short by
// the end of the file is 100.
console::Result<StarRecord> CatalogueFile::ReadAtPosition() {
  off_t end = cacheStart_ + static_cast<off_t>(cacheLength_);
  if (position_ < cacheStart_ || position_ + RecordSize > end)
    if (console::Status filled = FillCache(position_); !filled) return std::move(filled).Error();
  if (position_ - cacheStart_ + RecordSize > static_cast<off_t>(cacheLength_)) return CutShort();
  StarRecord record;
  std::memcpy(&record, cache_.data() + (position_ - cacheStart_), RecordSize);
  position_ += RecordSize;
  return record;
}

// The file's size now: other editors may have appended since.
console::Status CatalogueFile::RefreshSize() {
  if (console::Status looked = file_.Refresh(); !looked) return looked;
  if (file_.Size() != size_) cacheLength_ = 0;
  size_ = file_.Size();
  return {};
}

console::Result<StarRecord> CatalogueFile::ReadNext() { return ReadAtPosition(); }

console::Result<std::optional<StarRecord>> CatalogueFile::Read(std::int32_t n) {
  if (n < 0) return std::optional<StarRecord>();
  if (console::Status looked = RefreshSize(); !looked) return std::move(looked).Error();
  position_ = RecordSize * n;
  appendNumber_ = AtEnd() ? n : -1;
  if (AtEnd()) return std::optional<StarRecord>();
  console::Result<StarRecord> record = ReadAtPosition();
  if (!record) return std::move(record).Error();
  return std::optional<StarRecord>(*record);
}

console::Status CatalogueFile::Write(std::int32_t n, const StarRecord& record) {
  if (n < 0) return {};
  off_t offset = RecordSize * n;
  cacheLength_ = 0;
  if (console::Status named = file_.StillNamed(); !named) return named;
  // The end is read under the append lock, which another editor holds while
  // it appends: an append goes past the end that the file has now (another
  // editor's record stays), and the journal holds the true old length.
  struct AppendLock {
    storage::File* file = nullptr;
    ~AppendLock() {
      if (file) file->UnlockAppend();
    }
  } appending;
  if (access_ == CatalogueAccess::Edit) {
    if (!file_.LockAppend()) return console::Failure{console::ErrAccessDenied, 0};
    appending.file = &file_;
  }
  if (console::Status looked = RefreshSize(); !looked) return looked;
  if (appendNumber_ == n && offset < size_)
    offset = (size_ + RecordSize - 1) / RecordSize * RecordSize;
  appendNumber_ = -1;
  // A record that grows the file has its space reserved first: on a full disk
  // nothing of it reaches the file, so no kill can leave a part of it there.
  // Where the file system cannot reserve, it is appended through a journal
  // that holds the old length.
  const bool grows = offset + RecordSize > size_;
  storage::Reservation reserved = storage::Reservation::Reserved;
  if (grows) {
    console::Result<storage::Reservation> r = storage::ReserveSpace(file_.Fd(), offset, RecordSize);
    if (!r) return std::move(r).Error();
    reserved = *r;
  }
  std::string_view bytes(reinterpret_cast<const char*>(&record), RecordSize);
  console::Status written = console::Failure{storage::ErrNoJournal, 0};
  if (reserved == storage::Reservation::Unsupported)
    written = storage::WriteThroughJournal(file_, size_, offset, bytes);
  if (written.Code() == storage::ErrNoJournal) {
    written = storage::WriteFullAt(file_.Fd(), bytes.data(), RecordSize, offset);
    // Never leave the file grown by a record that is not whole.
    if (!written && grows && file_.Refresh() && file_.Size() > size_) (void)file_.Truncate(size_);
  }
  // Whatever kept the record from the file (a journal that another program
  // holds, too), it is not written.
  if (!written)
    return console::Failure{console::ErrDiskWrite, written.Error().cause, written.Error().state};
  position_ = offset + RecordSize;
  if (position_ > size_) size_ = position_;
  return {};
}

console::Result<storage::Notices> CatalogueFile::Replace(const std::vector<StarRecord>& records,
                                                         storage::Unjournaled unjournaled) {
  storage::ReplaceOptions options;
  options.file = &file_;
  options.unjournaled = unjournaled;
  options.statusCurrent = true;
  console::Result<storage::Notices> replaced =
      storage::ReplaceWholeFile(path_, BytesOfCatalogue(records), options);
  if (replaced) exists_ = true;
  return replaced;
}

}  // namespace formats
