// The screen programs' procedures of the one open catalogue, over a
// CatalogueFile: the run-time error is raised here, where the program meets
// the failure.
#include "formats/catalogue.h"

#include <optional>
#include <string>

#include "console/console.h"
#include "formats/formats.h"

namespace formats {

StarRecord StarBuffer{};

namespace {

std::optional<CatalogueFile> Current;

CatalogueFile& RequireOpen() {
  if (!Current) console::RunError(console::ErrFileNotOpen);
  return *Current;
}

}  // namespace

void OpenStarCatalogue(std::string_view path, bool editing) {
  CloseStarCatalogue();
  console::Result<CatalogueFile> opened = CatalogueFile::Open(
      storage::ResolvePath(path), editing ? CatalogueAccess::Edit : CatalogueAccess::Check);
  if (!opened) console::RunError(storage::RunErrorOfOpen(opened.Error()));
  Current.emplace(std::move(*opened));
}

bool AtEnd() { return !Current || Current->AtEnd(); }

void ReadNextStarRecord() {
  console::Result<StarRecord> record = RequireOpen().ReadNext();
  if (!record) console::RunError(record.Code());
  StarBuffer = *record;
}

bool ReadStarRecord(std::int16_t number) {
  CatalogueFile& file = RequireOpen();
  if (number < 0) return false;
  console::Result<std::optional<StarRecord>> record = file.Read(number);
  if (!record) console::RunError(record.Code());
  if (!*record) return false;
  StarBuffer = **record;
  return true;
}

void WriteStarRecord(std::int16_t number) {
  CatalogueFile& file = RequireOpen();
  if (number < 0) return;
  if (console::Status written = file.Write(number, StarBuffer); !written)
    console::RunError(written.Code());
}

void CloseStarCatalogue() { Current.reset(); }

}  // namespace formats
