// What reduce computes from a sights file: its unknown bodies named, its
// noon run reduced, its sights reduced to lines of position and the fix.
// Nothing here writes or reads a file.
#include <utility>

#include "sights/reports.h"

namespace sights {

bool PrepareDay(SightsFile& file, const BodyTable& table,
                const std::vector<stars::ReferenceStar>& reference, DayOfFile& day,
                InputError& error) {
  if (!NameUnknownBodies(file, table, reference, 2.0, 5.0, day.identified, error)) return false;
  for (const Named& n : day.identified) {
    if (n.others.empty()) continue;
    std::string others;
    for (const std::string& o : n.others) others += (others.empty() ? "" : ", ") + FrenchName(o);
    day.warnings.push_back("identification ambiguë à la ligne " + std::to_string(n.line) + " : " +
                           FrenchName(n.body) + " ou " + others);
  }
  if (file.noonWindow) {
    NoonResult noon;
    if (!ReduceNoonRun(file, table, noon, error)) return false;
    day.noon = noon;
  }
  return true;
}

bool ReduceReportOf(SightsFile file, std::optional<double> dut1, const BodyTable& table,
                    const std::vector<stars::ReferenceStar>& reference, ReduceReport& out,
                    InputError& error) {
  if (dut1) {
    for (RawSight& s : file.sights) s.time.dut1 = *dut1;
    if (file.fix) file.fix->dut1 = *dut1;
  }
  if (!PrepareDay(file, table, reference, out.day, error)) return false;
  Reduction& r = out.reduction;
  if (!Reduce(file, table, r, error)) return false;
  {
    std::vector<Instant> times;
    for (const RawSight& sight : file.sights) times.push_back(sight.time);
    for (std::string& w : Dut1Warnings(times, file.sights.front().time.dut1))
      r.warnings.push_back(std::move(w));
  }
  for (const std::string& w : out.day.warnings) r.warnings.push_back(w);
  if (!r.fix && r.sights.size() - r.rejected.size() == 1 &&
      r.noFix.find("refusé") == std::string::npos) {
    std::vector<bool> left(r.sights.size(), false);
    for (const Rejection& j : r.rejected) left[j.sight] = true;
    std::size_t k = 0;
    while (left[k]) ++k;
    out.lone = k;
  }
  out.file = std::move(file);
  return true;
}

}  // namespace sights
