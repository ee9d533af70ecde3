// starcat update: the records brought to a date, the catalogue rewritten.

#include "console/console.h"
#include "starcat/work.h"

namespace starcat {

namespace {

Computed<UpdateReport> ComputeUpdate(const Job& job) {
  if (std::optional<Refusal> no = PartialRefusal(job)) return *no;
  using Outcome = UpdatedRecord::Outcome;
  UpdateReport r;
  r.catalogue = FactsOf(job);
  r.dated = DatedOf(job);
  r.stars = &job.stars;
  r.records = job.catalogue.records;
  r.outcomes.resize(r.records.size());
  const Analysis a = Analyse(r.records, job.stars);
  PlacesOfDate places(job.stars, job.place, job.tt);
  for (std::size_t i = 0; i < r.records.size(); ++i) {
    formats::StarRecord& record = r.records[i];
    UpdatedRecord& u = r.outcomes[i];
    u.star = a.matches[i].star;
    if (a.matches[i].kind == MatchKind::None) {
      u.outcome = IsAllZero(record) ? Outcome::AllZero : Outcome::NoStar;
      ++r.untouched;
      continue;
    }
    // A star that the table does not know may stand near one that it does
    // (Alcor beside Mizar): a place is given by the name, or on request.
    u.byPosition = a.matches[i].kind == MatchKind::Position;
    if (u.byPosition && !job.Has("--by-position")) {
      u.outcome = Outcome::PositionOnly;
      ++r.untouched;
      continue;
    }
    const PlaceAndRate& p = places.Of(u.star);
    const PlaceAndRate old = ValuesOf(record);
    u.outcome = Outcome::Moved;
    u.moved = Separation(360.0 - old.sha, old.dec, 360.0 - p.sha, p.dec) * 60.0;
    console::OrRunError(stars::StoreValues(p, record));
    ++r.moved;
  }
  return r;
}

}  // namespace

int Update(Output& io, Job& job) {
  Computed<UpdateReport> computed = ComputeUpdate(job);
  if (const Refusal* no = std::get_if<Refusal>(&computed)) return Present(io, *no);
  const UpdateReport& r = std::get<UpdateReport>(computed);
  std::string bytes = BytesOfCatalogue(r.records);
  if (bytes != BytesOfCatalogue(job.catalogue.records))
    if (int code = Replace(io, job, r.records, job.Has("--in-place")); code != ExitOk) return code;
  Present(io, r);
  return ExitOk;
}

}  // namespace starcat
