// sights identify: the bodies that fit an altitude and azimuth seen.
#include "sights/daycommands_internal.h"
#include "sights/identify.h"
#include "sights/reports.h"
#include "sights/text.h"

namespace sights::day {

int IdentifyCommand(DayContext& c, const cli::Parsed& p) {
  std::optional<Instant> t = TimeArgument(c, p);
  if (!t) return cli::ExitUsage;
  std::optional<double> hs = AngleArgument(c, p, 1, "hauteur incorrecte", 90);
  if (!hs) return cli::ExitUsage;
  std::optional<double> zn = AngleArgument(c, p, 2, "azimut incorrect", 360);
  if (!zn) return cli::ExitUsage;
  IdentifyOptions o;
  o.position = p.Get("--position", Position{});
  o.time = *t;
  o.hs = *hs;
  o.zn = *zn;
  o.altitudeTolerance = p.Get("--altitude-tolerance", 2.0);
  o.azimuthTolerance = p.Get("--azimuth-tolerance", 5.0);
  o.dut1 = Dut1Of(p);
  if (!c.load(p)) return cli::ExitUsage;
  IdentifyReport r = IdentifyReportOf(o, BodyTable(*c.records, *c.reference), *c.reference);
  c.warn(r.warnings);
  if (p.Has("--json"))
    c.write(Dump(IdentifyJson(r)), true);
  else
    c.write(IdentifyText(r), false);
  return 0;
}

}  // namespace sights::day

namespace sights {

using day::Azimuth;

json IdentifyJson(const IdentifyReport& r) {
  json list = json::array();
  for (const Candidate& k : r.found.candidates)
    list.push_back({{"name", k.body.name}, {"hc", k.body.hc}, {"zn", k.body.zn}});
  return {{"candidates", list}, {"ambiguous", r.found.ambiguous}};
}

std::string IdentifyText(const IdentifyReport& r) {
  const IdentifyOptions& o = r.options;
  const std::vector<Candidate>& found = r.found.candidates;
  std::string s = "# " + PositionText(o.position) + ", " + TimeText(o.time) + " TU : Hs " +
                  DegMin(o.hs) + ", Zv " + Azimuth(r.zn) + "\n";
  s += "# Hs corrigée de la réfraction moyenne : " + DegMin(r.altitude) + "\n";
  s += "# tolérances " + Format("%g", o.altitudeTolerance) + "° en hauteur, " +
       Format("%g", o.azimuthTolerance) + "° en azimut\n";
  if (found.empty()) return s + "Aucun astre dans les tolérances.\n";
  s += "#  " + Pad("astre", 18) + Pad("He", 11) + Pad("Zv", 9) + "écarts\n";
  for (std::size_t i = 0; i < found.size(); ++i) {
    const SkyBody& b = found[i].body;
    s += "   " + Pad(FrenchName(b.name), 18) + Pad(DegMin(b.hc), 11) + Pad(Azimuth(b.zn), 9) +
         Format("%+.1f′", r.altitudeOffsets[i]) + "  " + Format("%+.1f°", r.azimuthOffsets[i]) +
         "\n";
  }
  if (r.found.ambiguous)
    s += "Ambigu : " + std::to_string(found.size()) +
         " astres sont dans les tolérances ; le plus proche est " +
         FrenchName(found.front().body.name) + ".\n";
  else
    s += "Identifié : " + FrenchName(found.front().body.name) + ".\n";
  return s;
}

}  // namespace sights
