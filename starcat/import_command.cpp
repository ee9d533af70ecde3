// starcat import: a CSV file read into the catalogue.

#include <string>
#include <utility>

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

}  // namespace

int Import(Output& io, Job& job) {
  std::string csvPath = storage::ResolveGivenPath(job.given.positionals[0]);
  // An input that no program of the suite writes: opened once, read only.
  storage::OpenOptions csvOpen;
  csvOpen.recovery = storage::Recovery::None;
  console::Result<storage::File> csv = storage::File::Open(csvPath, csvOpen);
  if (!csv) {
    if (!SayObstacle(io, storage::WhyRefused(csvPath, false), csvPath, "fichier CSV")) {
      SayNotices(io, csv.Error().notices);
      Complain(io, "fichier CSV " + csvPath + " : lecture refusée");
    }
    return ExitBad;
  }
  // A catalogue that does not exist yet is made: restoring a backup into a
  // new directory is what the CSV is for.
  if (int code = LoadCatalogue(io, job, formats::CatalogueAccess::Create); code != ExitOk)
    return code;
  if (job.store.Exists() && RefusePartial(io, job)) return ExitBad;
  FileInput input(std::move(*csv));
  if (input.Size() > CsvFileMax) {
    Complain(io, "fichier CSV " + csvPath + " : " +
                     Count(static_cast<std::size_t>(input.Size()), "octet", "octets") +
                     ", plus de 64 Mio : ce n'est pas le CSV d'un catalogue ; il n'est pas lu");
    return ExitBad;
  }
  std::vector<formats::StarRecord> records;
  CsvError error;
  const bool read = ImportCsv(input, records, error);
  if (input.Failed()) {
    Complain(io, "lecture de " + csvPath + " impossible : " + CauseText(input.Cause()));
    return ExitRead;
  }
  if (!read) {
    // The CSV module's message begins with the line and the column.
    Complain(io, csvPath + ", " + error.message);
    return ExitBad;
  }
  if (records.empty() && !job.Has("--empty")) {
    Complain(io, csvPath +
                     " : aucun enregistrement après l'en-tête ; le catalogue n'est pas vidé "
                     "(--empty pour le vider)");
    return ExitBad;
  }
  if (int code = Replace(io, job, records, job.Has("--in-place")); code != ExitOk) return code;
  Say(io, "# " + job.cataloguePath + " : " +
              Count(records.size(), "enregistrement importé", "enregistrements importés") + " de " +
              csvPath);
  return ExitOk;
}

}  // namespace starcat
