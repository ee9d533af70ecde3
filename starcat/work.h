// The work of starcat's commands, shared by the files of the commands: what
// a command works on (Job), the files read and written for it, and the
// commands themselves.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "formats/formats.h"
#include "starcat/commands.h"
#include "starcat/reports.h"
#include "starcat/starcat.h"
#include "starcat/text.h"
#include "starcsv/csv.h"
#include "stars/analysis.h"
#include "stars/astro.h"
#include "stars/reference.h"
#include "storage/files.h"

namespace starcat {

using namespace ::stars;
using namespace ::starcsv;

// What a command works on: its command line (the options' values as read
// there, typed), then the reference table, the catalogue and the date that
// it needs.
struct Job {
  std::string command;
  cli::Parsed given;
  std::string catalogueGiven;
  std::string cataloguePath;
  Catalogue catalogue;
  std::vector<ReferenceStar> stars;
  Place place = Place::Apparent;
  // The date of the places (0 h UTC), and the same in TT; none: the values
  // stored (list and chart without --date).
  std::optional<std::chrono::year_month_day> date;
  TtDate tt;
  double tolerance = 1.0;  // minutes of arc
  CsvDialect dialect;
  StarList list = StarList::Nautical;
  // The catalogue's lock: exclusive for the commands that rewrite it.
  storage::FileLock lock;
  bool Has(const std::string& option) const { return given.Has(option); }
};

// A catalogue's bytes at most: record numbers run from 0 to 32,767.
constexpr off_t MostCatalogueBytes =
    static_cast<off_t>(formats::StarRecordsMax * formats::StarRecordSize);
// A reference table or a CSV file at most (a catalogue's CSV is some 3 MB).
constexpr std::size_t ReferenceFileMax = 16 << 20;
constexpr off_t CsvFileMax = 64 << 20;

// The file system's name for a name given on the command line (UTF-8), found
// whatever its case as the suite finds its files.
std::string Resolve(const std::string& given);
// A regular file that exists and may be read; otherwise false with the
// message given.
bool Readable(Output& io, const std::string& path, const std::string& what);
// The cause of a failed read or write, as a user reads it.
std::string CauseText(int err);
// The file layer's notices, said before what follows them.
void SayNotices(Output& io);
// The file replaced by `bytes` under the lock held; the exit code.
int Replace(Output& io, const std::string& path, const std::string& bytes, storage::FileLock& lock,
            bool inPlace);
// The reference table, built in or --reference's; false after a message.
bool LoadReference(Output& io, Job& job);
// Reads the catalogue under its lock, exclusive when it is to be rewritten;
// a file of more than StarRecordsMax records is refused before it is read.
// 0, or the exit code after a message.
int LoadCatalogue(Output& io, Job& job, bool rewrite);

// The catalogue of the job as its reports give it.
CatalogueFacts FactsOf(const Job& job);
// The date of the job's places and their kind (a job with a date).
DatedPlaces DatedOf(const Job& job);
// The refusal of a command that would rewrite a catalogue whose last record
// is incomplete: it would lose those bytes.
std::optional<Refusal> PartialRefusal(const Job& job);

// The start-up of the suite refuses a catalogue unless its record 60 has a
// name that begins with "S" and a blank in its 16th position.
bool StartUpAccepts(const formats::StarRecord& r);

// The commands, each in its file: the report computed, the files written,
// then the report presented; the exit code.
int List(Output& io, Job& job);
int Update(Output& io, Job& job);
int Check(Output& io, Job& job);
int New(Output& io, Job& job);
int Chart(Output& io, Job& job);
int Export(Output& io, Job& job);
int Import(Output& io, Job& job);

}  // namespace starcat
