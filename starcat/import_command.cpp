// starcat import: a CSV file read into the catalogue.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "starcat/work.h"

namespace starcat {

namespace {

// A CSV file read 64 KiB at a time, so that a large one is never held whole.
class FileInput : public CsvInput {
 public:
  explicit FileInput(storage::File file) : file_(std::move(file)) {}
  // The size of the file opened, as its open found it, before any read.
  off_t Size() const { return file_.Size(); }
  bool More(std::string& to) override {
    if (failed_) return false;
    char piece[65536];
    console::Result<std::size_t> n = file_.ReadAt(piece, sizeof piece, offset_);
    if (!n) {
      failed_ = true;
      cause_ = n.Error().cause;
      return false;
    }
    if (*n == 0) return false;
    to.append(piece, *n);
    offset_ += static_cast<off_t>(*n);
    return true;
  }
  void Rewind() override { offset_ = 0; }
  bool Failed() const { return failed_; }
  int Cause() const { return cause_; }

 private:
  storage::File file_;
  off_t offset_ = 0;
  bool failed_ = false;
  int cause_ = 0;
};

// The CSV file's records, read 64 KiB at a time, or the refusal of a file
// that cannot be read, is too large or is not the CSV of a catalogue.
Computed<ImportReport> ReadCsv(const Job& job, storage::File csv, const std::string& csvPath) {
  FileInput input(std::move(csv));
  if (input.Size() > CsvFileMax)
    return Refusal{"fichier CSV " + csvPath + " : " +
                   Count(static_cast<std::size_t>(input.Size()), "octet", "octets") +
                   ", plus de 64 Mio : ce n'est pas le CSV d'un catalogue ; il n'est pas lu"};
  ImportReport r;
  r.cataloguePath = job.cataloguePath;
  r.csvPath = csvPath;
  auto read = ImportCsv(input);
  if (input.Failed())
    return Refusal{"lecture de " + csvPath + " impossible : " + CauseText(input.Cause()), ExitRead};
  // The CSV module's message begins with the line and the column.
  if (!read) return Refusal{csvPath + ", " + read.Error().message};
  r.records = std::move(*read);
  if (r.records.empty() && !job.Has("--empty"))
    return Refusal{csvPath +
                   " : aucun enregistrement après l'en-tête ; le catalogue n'est pas vidé "
                   "(--empty pour le vider)"};
  return r;
}

}  // namespace

int Import(Output& io, Job& job) {
  std::string csvPath = storage::ResolveGivenPath(job.given.positionals[0]);
  // An input that no program of the suite writes: opened once, read only.
  storage::OpenOptions csvOpen;
  csvOpen.recovery = storage::Recovery::None;
  console::Result<storage::File> csv = storage::File::Open(csvPath, csvOpen);
  if (!csv) {
    if (SayObstacle(io, storage::WhyRefused(csvPath, false), csvPath, "fichier CSV"))
      return ExitBad;
    SayNotices(io, csv.Error().notices);
    return Present(io, Refusal{"fichier CSV " + csvPath + " : lecture refusée"});
  }
  // A catalogue that does not exist yet is made: restoring a backup into a
  // new directory is what the CSV is for.
  if (int code = LoadCatalogue(io, job, formats::CatalogueAccess::Create); code != ExitOk)
    return code;
  if (job.store.Exists())
    if (std::optional<Refusal> no = PartialRefusal(job)) return Present(io, *no);
  Computed<ImportReport> computed = ReadCsv(job, std::move(*csv), csvPath);
  if (const Refusal* no = std::get_if<Refusal>(&computed)) return Present(io, *no);
  const ImportReport& r = std::get<ImportReport>(computed);
  if (int code = Replace(io, job, r.records, job.Has("--in-place")); code != ExitOk) return code;
  Present(io, r);
  return ExitOk;
}

}  // namespace starcat
