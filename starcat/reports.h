// starcat's reports: what each command found or did, as plain values, and
// the presenters that write them as text. A command computes its report
// without a word of output (a refusal to go on is a value too), writes its
// files, then hands the report to its presenter. A report about records
// refers to the catalogue's records and to the reference table, which
// outlive it; the listing of a large catalogue goes out record by record
// from them.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "formats/formats.h"
#include "starcat/commands.h"
#include "starcat/diagnose.h"
#include "starcat/starcat.h"
#include "starcsv/csv.h"
#include "stars/analysis.h"
#include "stars/astro.h"
#include "stars/reference.h"

namespace starcat {

// Why a command stops before it writes anything: its message for the error
// stream, and the exit code.
struct Refusal {
  std::string message;
  int code = ExitBad;
};

// A command's report, or the refusal in its place.
template <class Report>
using Computed = std::variant<Report, Refusal>;

// The catalogue that a report is about.
struct CatalogueFacts {
  std::string path;
  std::size_t records = 0;
  std::size_t trailingBytes = 0;  // an incomplete last record's
};

// The date of the places that a report gives (0 h UTC), and their kind.
struct DatedPlaces {
  std::chrono::year_month_day date;
  stars::Place place = stars::Place::Apparent;
};

// list: each record with its place, stored or of the date.
struct ListReport {
  CatalogueFacts catalogue;
  std::optional<DatedPlaces> dated;  // none: the values stored
  stars::Analysis analysis;          // each record's star, the catalogue's epoch
  const std::vector<formats::StarRecord>* records = nullptr;
  // With a date, the place of that date of each star a record matches, by
  // the star's number in the table.
  std::vector<std::optional<stars::PlaceAndRate>> placeOfStar;

  struct Row {
    stars::PlaceAndRate values;
    bool stored = true;  // the record's own values, not a place of the date
  };
  // Record i as listed.
  Row RowOf(std::size_t i) const;
};

// update: what became of each record.
struct UpdatedRecord {
  enum class Outcome : std::uint8_t {
    Moved,         // given its star's place of the date
    AllZero,       // left alone: an all-zero record of no star
    NoStar,        // left alone: no reference star
    PositionOnly,  // left alone: its star known by its position alone
  };
  Outcome outcome = Outcome::NoStar;
  bool byPosition = false;  // moved, its star known by its position alone
  int star = -1;            // the reference star, when it has one
  double moved = 0;         // minutes of arc from its stored place to the new one
};

struct UpdateReport {
  CatalogueFacts catalogue;
  DatedPlaces dated;
  std::vector<formats::StarRecord> records;  // brought to the date
  std::vector<UpdatedRecord> outcomes;       // one for each record
  const std::vector<stars::ReferenceStar>* stars = nullptr;
  std::size_t moved = 0, untouched = 0;
};

// check: the suspect records and their likely causes.
struct SuspectRecord {
  enum class Zero : std::uint8_t {
    None,
    AllZero,      // and of no star
    NumbersZero,  // of a star, whose place update would give it
  };
  int number = 0;
  int star = -1;         // the reference star, when it has one
  int duplicateOf = -1;  // the first record of the same star, for a later one
  Zero zero = Zero::None;
  bool startUpRefused = false;  // record 60 without its "S" and its blank
  // Its place or annual changes beyond the tolerance: the verdict, in
  // CheckReport::diagnoses.
  int diagnosis = -1;
};

struct CheckReport {
  CatalogueFacts catalogue;
  stars::Analysis analysis;             // the catalogue's epoch
  double tolerance = 1.0;               // minutes of arc
  std::vector<SuspectRecord> suspects;  // in the records' order
  std::vector<Diagnosis> diagnoses;
  bool noRecord60 = false;       // which the start-up of the suite needs
  std::vector<int> unmatched;    // the records of no reference star, not all-zero
  std::size_t suspectCount = 0;  // the records, the incomplete end and the missing record 60
  const std::vector<formats::StarRecord>* records = nullptr;
  const std::vector<stars::ReferenceStar>* stars = nullptr;
};

// new: the catalogue written from the reference table.
struct NewReport {
  CatalogueFacts catalogue;
  DatedPlaces dated;
  StarList list = StarList::Nautical;
  std::vector<formats::StarRecord> records;
  // French list: record 60 and another exchanged for the start-up of the
  // suite (record 60 a star in S).
  struct Swap {
    std::size_t record = 0;
    std::string to60, from60;  // the stars' names
  };
  std::optional<Swap> swap;
};

// import: the catalogue replaced by a CSV file's records.
struct ImportReport {
  std::string cataloguePath;
  std::string csvPath;
  std::vector<formats::StarRecord> records;
};

// export: the catalogue as CSV.
struct ExportReport {
  CatalogueFacts catalogue;
  starcsv::CsvDialect dialect;
  const std::vector<formats::StarRecord>* records = nullptr;
};

// The presenters: each report as text, through Say, Print and Complain
// (text.h) where the text is the user's, the CSV as it is.
void Present(Output& io, const ListReport& r);
void Present(Output& io, const UpdateReport& r);
void Present(Output& io, const CheckReport& r);
void Present(Output& io, const NewReport& r);
void Present(Output& io, const ImportReport& r);
void Present(Output& io, const ExportReport& r);
// The refusal's message; its exit code.
int Present(Output& io, const Refusal& r);

// The lines the reports share.
std::string PartialNote(const CatalogueFacts& c);
std::string EpochLine(const stars::Analysis& a);
std::string CatalogueLine(const CatalogueFacts& c);
std::string DateLine(const DatedPlaces& d);

}  // namespace starcat
