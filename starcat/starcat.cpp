#include "starcat/starcat.h"

#include <chrono>
#include <optional>

#include "cli/cli.h"
#include "starcat/commands.h"
#include "starcat/work.h"
#include "storage/files.h"
#include "units/units.h"

namespace starcat {

namespace {

// The command's work once its command line is read: the reference table
// and the date where it needs them, the catalogue, then the command.
// What a command's work takes before it runs.
struct Needs {
  bool reference = false;  // the reference table
  bool catalogue = false;  // the catalogue, read (and locked) first
  bool rewrites = false;   // ... exclusively, to rewrite it
  bool today = false;      // a date, today's when none is given
};
using Work = int (*)(Output&, Job&);

int Perform(Output& io, const cli::Program& program, const cli::Parsed& given, Needs needs,
            Work work) {
  const cli::Command& command = *given.command;
  storage::SetWaitLimit(cli::WaitLimit(given));
  Job job;
  job.command = command.name;
  job.given = given;
  std::size_t required = 0;
  for (const cli::Positional& p : command.positionals) required += p.required;
  if (given.positionals.size() > required) job.catalogueGiven = given.positionals.back();
  // The values as the command line read them (commands.cpp), or their defaults.
  job.date = given.Find<std::chrono::year_month_day>("--date");
  job.place = given.Get("--place", Place::Apparent);
  job.tolerance = given.Get("--tolerance", 1.0);
  job.dialect = given.Get("--separator", CsvDialect{});
  job.list = given.Get("--list", StarList::Nautical);

  if (needs.reference && !LoadReference(io, job)) return ExitBad;
  if (needs.today && !job.date) job.date = cli::TodayUtcDate();
  if (job.date) {
    int y, m, d;
    units::DateParts(*job.date, y, m, d);
    if (!TtOfUtcDate(y, m, d, job.tt)) {
      Complain(io, "date incorrecte : « " + units::IsoDate(*job.date) + " »");
      Print(io, io.err,
            "Utilisation : " + cli::UsageOf(program, command) + "\n« starcat " + command.name +
                " --help » en dit plus.\n");
      return ExitBad;
    }
  }
  if (needs.catalogue)
    if (int code = LoadCatalogue(io, job, needs.rewrites); code != ExitOk) return code;
  int code = work(io, job);
  SayNotices(io);
  return code;
}

}  // namespace

CatalogueFacts FactsOf(const Job& job) {
  return {job.cataloguePath, job.catalogue.records.size(), job.catalogue.trailingBytes};
}

DatedPlaces DatedOf(const Job& job) {
  return {job.date.value_or(std::chrono::year_month_day{}), job.place};
}

std::optional<Refusal> PartialRefusal(const Job& job) {
  if (job.catalogue.trailingBytes == 0) return std::nullopt;
  return Refusal{job.cataloguePath + " : " + PartialNote(FactsOf(job)) + " ; " + job.command +
                 " refusé pour ne pas perdre ces octets"};
}

int Run(const std::vector<std::string>& args, Output& io) {
  cli::Program program;
  auto handler = [&io, &program](Needs needs, Work work) -> cli::Handler {
    return [&io, &program, needs, work](const cli::Parsed& given) {
      return Perform(io, program, given, needs, work);
    };
  };
  Handlers work;
  work.list = handler({.reference = true, .catalogue = true}, List);
  work.update =
      handler({.reference = true, .catalogue = true, .rewrites = true, .today = true}, Update);
  work.check = handler({.reference = true, .catalogue = true}, Check);
  work.exportCsv = handler({.catalogue = true}, Export);
  work.importCsv = handler({}, Import);
  work.newCatalogue = handler({.reference = true, .today = true}, New);
  work.chart = handler({.reference = true, .catalogue = true}, Chart);
  program = Commands(work);
  const cli::Streams streams{[&io](const std::string& text) { Print(io, io.out, text); },
                             [&io](const std::string& text) { Print(io, io.err, text); }};
  return cli::Run(program, args, streams);
}

}  // namespace starcat
