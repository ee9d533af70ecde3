// sights noon: the meridian passage on the moving ship, as text or JSON.
#include "sights/daycommands_internal.h"
#include "sights/reports.h"
#include "sights/text.h"
#include "units/units.h"

namespace sights {

json NoonJson(const NoonReport& r) {
  const MeridianPassage& mp = r.passage;
  return {{"meridian_passage", IsoText(mp.time)},
          {"lat", mp.position.lat},
          {"lon", mp.position.lon},
          {"dec", mp.dec},
          {"altitude", mp.altitude},
          {"zone", r.zone}};
}

std::string NoonText(const NoonReport& r) {
  const NoonOptions& o = r.options;
  const MeridianPassage& mp = r.passage;
  std::string t = "# position estimée " + PositionText(o.position) + " le " +
                  units::IsoDate(o.date) + " à " + TimeText(r.at).substr(11) + " TU\n";
  if (o.speed > 0)
    t += "# route " + Format("%03.0f°", o.course) + " à " + Format("%g", o.speed) + " nœuds\n";
  t += "Passage du Soleil au méridien : " + TimeText(mp.time) + " TU\n";
  t += "  heure du fuseau (" + ZoneName(r.zone) + ") : " + TimeText(r.zoneTime).substr(11) + "\n";
  t += "  position du navire : " + PositionText(mp.position) + "\n";
  t += "  déclinaison du Soleil : " + DecText(mp.dec) + "\n";
  t += "  hauteur méridienne attendue (hauteur vraie du centre) : " + DegMin(mp.altitude) + "\n";
  if (mp.altitude < 0) t += "  le Soleil reste sous l'horizon au passage (nuit polaire)\n";
  return t;
}

namespace day {

int Noon(DayContext& c, const cli::Parsed& p) {
  if (p.Has("--course") != p.Has("--speed")) {
    c.complain("--course et --speed vont ensemble");
    return cli::ExitUsage;
  }
  NoonOptions o;
  o.position = p.Get("--position", Position{});
  o.date = p.Get("--date", cli::TodayUtcDate());
  o.at = p.Get("--at", TimeOfDay{});
  o.course = p.Get("--course", 0.0);
  o.speed = p.Get("--speed", 0.0);
  o.dut1 = Dut1Of(p);
  std::optional<NoonReport> r = NoonReportOf(o);
  if (!r) {
    c.complain("heure incorrecte pour --at : « " + p.Value("--at") + " » le " +
               units::IsoDate(o.date) +
               " (la seconde 60 n'existe qu'à 23:59:60 d'un jour de seconde intercalaire)");
    return cli::ExitUsage;
  }
  c.warn(r->warnings);
  if (p.Has("--json"))
    c.write(Dump(NoonJson(*r)), true);
  else
    c.write(NoonText(*r), false);
  return 0;
}

}  // namespace day

}  // namespace sights
