// starcat import: a CSV file read into the catalogue.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "starcat/work.h"

namespace starcat {

namespace {

// A CSV file read 64 KiB at a time, so that a large one is never held whole.
class FileInput : public CsvInput {
 public:
  explicit FileInput(const std::string& path) : path_(path) {}
  ~FileInput() override {
    if (file_) std::fclose(file_);
  }
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  bool Open() { return (file_ = std::fopen(path_.c_str(), "rb")) != nullptr; }
  // The size of the file opened, from the system, before any read.
  off_t Size() const {
    struct stat st;
    return fstat(fileno(file_), &st) == 0 ? st.st_size : 0;
  }
  bool More(std::string& to) override {
    char piece[65536];
    const std::size_t n = std::fread(piece, 1, sizeof piece, file_);
    if (n == 0) {
      if (std::ferror(file_) && !failed_) {
        failed_ = true;
        cause_ = errno;
      }
      return false;
    }
    to.append(piece, n);
    return true;
  }
  void Rewind() override { std::rewind(file_); }
  bool Failed() const { return failed_; }
  int Cause() const { return cause_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  int cause_ = 0;
};

// The CSV file's records, read 64 KiB at a time, or the refusal of a file
// that cannot be read, is too large or is not the CSV of a catalogue.
Computed<ImportReport> ReadCsv(const Job& job, const std::string& csvPath) {
  FileInput input(csvPath);
  if (!input.Open()) return Refusal{"fichier CSV " + csvPath + " : lecture refusée"};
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
  std::string csvPath = Resolve(job.given.positionals[0]);
  if (!Readable(io, csvPath, "fichier CSV")) return ExitBad;
  // A catalogue that does not exist yet is made: restoring a backup into a
  // new directory is what the CSV is for.
  const std::string given = job.catalogueGiven.empty() ? "STARS.SXT" : job.catalogueGiven;
  struct stat st;
  if (lstat(Resolve(given).c_str(), &st) == 0) {
    if (int code = LoadCatalogue(io, job, true); code != ExitOk) return code;
    if (std::optional<Refusal> no = PartialRefusal(job)) return Present(io, *no);
  } else {
    job.cataloguePath = Resolve(given);
  }
  Computed<ImportReport> computed = ReadCsv(job, csvPath);
  if (const Refusal* no = std::get_if<Refusal>(&computed)) return Present(io, *no);
  const ImportReport& r = std::get<ImportReport>(computed);
  if (int code = Replace(io, job.cataloguePath, BytesOfCatalogue(r.records), job.lock,
                         job.Has("--in-place"));
      code != ExitOk)
    return code;
  Present(io, r);
  return ExitOk;
}

}  // namespace starcat
