// starcat list: the records with their places, stored or of a date.

#include "starcat/work.h"

namespace starcat {

namespace {

ListReport ComputeList(const Job& job) {
  ListReport r;
  r.catalogue = FactsOf(job);
  r.records = &job.catalogue.records;
  r.analysis = Analyse(job.catalogue.records, job.stars);
  if (!job.date) return r;
  r.dated = DatedOf(job);
  // Each star's place once, for all the records that match it.
  PlacesOfDate places(job.stars, job.place, job.tt);
  r.placeOfStar.resize(job.stars.size());
  for (const Match& m : r.analysis.matches)
    if (m.kind != MatchKind::None && !r.placeOfStar[static_cast<std::size_t>(m.star)])
      r.placeOfStar[static_cast<std::size_t>(m.star)] = places.Of(m.star);
  return r;
}

}  // namespace

ListReport::Row ListReport::RowOf(std::size_t i) const {
  const Match& m = analysis.matches[i];
  if (dated && m.kind != MatchKind::None)
    return {*placeOfStar[static_cast<std::size_t>(m.star)], false};
  return {ValuesOf((*records)[i]), true};
}

int List(Output& io, Job& job) {
  Present(io, ComputeList(job));
  return ExitOk;
}

}  // namespace starcat
