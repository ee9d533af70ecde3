// sights identify: the bodies that fit an altitude and azimuth seen.
#include <cmath>
#include <cstdio>

#include "pictures/canvas.h"
#include "pictures/deviation.h"
#include "sights/compass.h"
#include "sights/daycommands_internal.h"
#include "sights/identify.h"
#include "sights/reduce.h"
#include "sights/text.h"
#include "units/units.h"

namespace sights::day {

int IdentifyCommand(DayContext& c, const cli::Parsed& p) {
  std::optional<Instant> t = TimeArgument(c, p);
  if (!t) return cli::ExitUsage;
  std::optional<double> hs = AngleArgument(c, p, 1, "hauteur incorrecte", 90);
  if (!hs) return cli::ExitUsage;
  std::optional<double> zn = AngleArgument(c, p, 2, "azimut incorrect", 360);
  if (!zn) return cli::ExitUsage;
  double tolH = 2, tolZ = 5;
  Number(p.Value("--altitude-tolerance", "2"), 0, 90, tolH);
  Number(p.Value("--azimuth-tolerance", "5"), 0, 180, tolZ);
  Position pos = p.Get("--position", Position{});
  if (!c.load(p)) return cli::ExitUsage;
  c.warnDut1({*t}, Dut1Of(p));
  BodyTable table(*c.records, *c.reference);
  double h = *hs - Refraction(*hs, 10, 1010) / 60.0;
  Identification id =
      Identify(BodiesInTheSky(*t, pos, table, *c.reference), h, std::fmod(*zn, 360.0), tolH, tolZ);
  if (p.Has("--json")) {
    json list = json::array();
    for (const Candidate& k : id.candidates)
      list.push_back({{"name", k.body.name}, {"hc", k.body.hc}, {"zn", k.body.zn}});
    c.write(Dump({{"candidates", list}, {"ambiguous", id.ambiguous}}), true);
    return 0;
  }
  std::string s = "# " + PositionText(pos) + ", " + TimeText(*t) + " TU : Hs " + DegMin(*hs) +
                  ", Zv " + Azimuth(std::fmod(*zn, 360.0)) + "\n";
  s += "# Hs corrigée de la réfraction moyenne : " + DegMin(h) + "\n";
  s += "# tolérances " + Format("%g", tolH) + "° en hauteur, " + Format("%g", tolZ) +
       "° en azimut\n";
  if (id.candidates.empty()) {
    s += "Aucun astre dans les tolérances.\n";
  } else {
    s += "#  " + Pad("astre", 18) + Pad("He", 11) + Pad("Zv", 9) + "écarts\n";
    for (const Candidate& k : id.candidates)
      s += "   " + Pad(FrenchName(k.body.name), 18) + Pad(DegMin(k.body.hc), 11) +
           Pad(Azimuth(k.body.zn), 9) + Format("%+.1f′", (h - k.body.hc) * 60) + "  " +
           Format("%+.1f°", Wrap180(*zn - k.body.zn)) + "\n";
    if (id.ambiguous)
      s += "Ambigu : " + std::to_string(id.candidates.size()) +
           " astres sont dans les tolérances ; le plus proche est " +
           FrenchName(id.candidates.front().body.name) + ".\n";
    else
      s += "Identifié : " + FrenchName(id.candidates.front().body.name) + ".\n";
  }
  c.write(s, false);
  return 0;
}

}  // namespace sights::day
