// What reduce computes from a sights file: its unknown bodies named, its
// noon run reduced, its sights reduced to lines of position and the fix.
// Nothing here writes or reads a file.
#include <utility>

#include "sights/reports.h"

namespace sights {

// Names the unknown bodies first, then reduces the noon run on the same file, which ReduceReportOf
// afterwards passes to Reduce. The first error ends it.
console::Result<DayOfFile, InputError> PrepareDay(
    SightsFile& file, const BodyTable& table, const std::vector<stars::ReferenceStar>& reference) {
  DayOfFile day;
  console::Result<std::vector<Named>, InputError> named =
      NameUnknownBodies(file, table, reference, 2.0, 5.0);
  if (!named) return std::move(named).Error();
  day.identified = std::move(named).Value();
  for (const Named& n : day.identified) {
    // Only an ambiguous name earns a warning.
    if (n.others.empty()) continue;
    std::string others;
    for (const std::string& o : n.others) others += (others.empty() ? "" : ", ") + FrenchName(o);
    day.warnings.push_back("identification ambiguë à la ligne " + std::to_string(n.line) + " : " +
                           FrenchName(n.body) + " ou " + others);
  }
  if (file.noonWindow) {
    console::Result<NoonResult, InputError> noon = ReduceNoonRun(file, table);
    if (!noon) return std::move(noon).Error();
    day.noon = std::move(noon).Value();
  }
  return day;
}

console::Result<ReduceReport, InputError> ReduceReportOf(
    SightsFile file, std::optional<double> dut1, const BodyTable& table,
    const std::vector<stars::ReferenceStar>& reference) {
  // A DUT1 given by the caller replaces the file's in every sight and in the fix's time. This must
  // precede PrepareDay, which already computes with those times.
  if (dut1) {
    for (RawSight& s : file.sights) s.time.dut1 = *dut1;
    if (file.fix) file.fix->dut1 = *dut1;
  }
  console::Result<DayOfFile, InputError> day = PrepareDay(file, table, reference);
  if (!day) return std::move(day).Error();
  console::Result<Reduction, InputError> reduced = Reduce(file, table);
  if (!reduced) return std::move(reduced).Error();
  ReduceReport out;
  out.day = std::move(day).Value();
  out.reduction = std::move(reduced).Value();
  Reduction& r = out.reduction;
  {
    std::vector<Instant> times;
    for (const RawSight& sight : file.sights) times.push_back(sight.time);
    // The first sight's DUT1 stands for all; front() needs at least one sight.
    for (std::string& w : Dut1Warnings(times, file.sights.front().time.dut1))
      r.warnings.push_back(std::move(w));
  }
  for (const std::string& w : out.day.warnings) r.warnings.push_back(w);
  // Exactly one sight is usable. The test reads the French wording of noFix, so rewording that
  // message can change the result.
  if (!r.fix && r.sights.size() - r.rejected.size() == 1 &&
      r.noFix.find("refusé") == std::string::npos) {
    // With three sights, 0 and 2 rejected, the search stops at 1.
    std::vector<bool> left(r.sights.size(), false);
    for (const Rejection& j : r.rejected) left[j.sight] = true;
    std::size_t k = 0;
    while (left[k]) ++k;
    out.lone = k;
  }
  // Moved last, since the steps above still read the file.
  out.file = std::move(file);
  return out;
}

}  // namespace sights
