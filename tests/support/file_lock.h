// A lock taken on a data file as a program takes one: the file opened with
// the whole file's lock, shared or exclusive, never waited for.
#pragma once
#include <string>
#include <utility>

#include "storage/files.h"

namespace sxt_test {

// 0 with file holding the lock (what it held before is let go), or the
// code of the failure (storage::ErrFileInUse for another's lock).
inline int Acquire(storage::File& file, const std::string& path, bool exclusive) {
  file.Close();
  storage::OpenOptions options;
  options.lock = exclusive ? storage::Lock::Exclusive : storage::Lock::Shared;
  options.recovery = storage::Recovery::None;
  console::Result<storage::File> opened = storage::File::Open(path, options);
  if (opened) file = std::move(*opened);
  return opened.Code();
}

}  // namespace sxt_test
