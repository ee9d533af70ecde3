// starcat check: the records held against the reference table at the catalogue's
// epoch, the suspects listed.

#include <array>

#include "starcat/diagnose.h"
#include "starcat/work.h"

namespace starcat {

namespace {

CheckReport ComputeCheck(const Job& job) {
  using Zero = SuspectRecord::Zero;
  const auto& records = job.catalogue.records;
  CheckReport r;
  r.catalogue = FactsOf(job);
  r.records = &records;
  r.stars = &job.stars;
  r.tolerance = job.tolerance;
  r.analysis = Analyse(records, job.stars);
  const Analysis& a = r.analysis;
  r.suspectCount = job.catalogue.trailingBytes ? 1 : 0;
  // Places and their changes at the catalogue's epoch: a catalogue may hold
  // mean, true or apparent places, and each record is held against the
  // nearest of the three.
  auto epochOf = [&](Place p) {
    return p == Place::Mean ? a.epoch : RefineEpoch(records, a.matches, job.stars, p, a.epoch);
  };
  PlacesOfDate frames[3] = {{job.stars, Place::Mean, TtOfEpoch(a.epoch)},
                            {job.stars, Place::True, TtOfEpoch(epochOf(Place::True))},
                            {job.stars, Place::Apparent, TtOfEpoch(epochOf(Place::Apparent))}};
  // The first record matched to each star.
  std::vector<int> firstOfStar(job.stars.size(), -1);
  // At most a suspect a record: room for all, from the start.
  r.suspects.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const formats::StarRecord& record = records[i];
    const Match& m = a.matches[i];
    SuspectRecord s;
    s.number = static_cast<int>(i);
    s.star = m.star;
    if (m.kind != MatchKind::None) {
      int& first = firstOfStar[static_cast<std::size_t>(m.star)];
      if (first >= 0)
        s.duplicateOf = first;
      else
        first = s.number;
    }
    if (IsAllZero(record)) {
      s.zero = m.kind == MatchKind::None ? Zero::AllZero : Zero::NumbersZero;
    } else if (m.kind != MatchKind::None) {
      const std::array<PlaceAndRate, 3> places = {frames[0].Of(m.star), frames[1].Of(m.star),
                                                  frames[2].Of(m.star)};
      Diagnosis d = Diagnose(ValuesOf(record), places, job.tolerance);
      if (d.suspect) {
        s.diagnosis = static_cast<int>(r.diagnoses.size());
        r.diagnoses.push_back(std::move(d));
      }
    } else {
      r.unmatched.push_back(s.number);
    }
    s.startUpRefused = i == 60 && !StartUpAccepts(record);
    if (s.duplicateOf < 0 && s.zero == Zero::None && s.diagnosis < 0 && !s.startUpRefused) continue;
    r.suspects.push_back(s);
  }
  r.noRecord60 = records.size() <= 60;
  r.suspectCount += r.suspects.size() + (r.noRecord60 ? 1 : 0);
  return r;
}

}  // namespace

int Check(Output& io, Job& job) {
  const CheckReport r = ComputeCheck(job);
  Present(io, r);
  return r.suspectCount ? ExitSuspect : ExitOk;
}

}  // namespace starcat
