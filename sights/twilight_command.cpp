// sights twilight: the Sun's events of the local day at a position, as
// text or JSON.

#include <chrono>
#include <string>

#include "cli/cli.h"
#include "sights/context.h"
#include "sights/reports.h"
#include "sights/sights.h"
#include "sights/text.h"
#include "units/units.h"

namespace sights {

namespace {

// The events in the report's order: their key in the document, their name
// in the text.
struct EventName {
  const char* key;
  const char* text;
};
const EventName EventNames[] = {
    {"nautical_dawn", "début du crépuscule nautique"},
    {"civil_dawn", "début du crépuscule civil"},
    {"sunrise", "lever du Soleil"},
    {"sunset", "coucher du Soleil"},
    {"civil_dusk", "fin du crépuscule civil"},
    {"nautical_dusk", "fin du crépuscule nautique"},
};

// Why an event of the Sun at its altitude does not happen on the day.
std::string NoEventReason(const TwilightReport& r, const SunEvent& e) {
  std::string h = e.altitude == SunriseAltitude ? "l'horizon" : Format("%.0f°", e.altitude);
  switch (e.missing) {
    case SunEvent::Missing::StaysAbove:
      return " : le Soleil reste au-dessus de " + h + (r.midnightSun ? " (soleil de minuit)" : "");
    case SunEvent::Missing::StaysBelow:
      return " : le Soleil reste au-dessous de " + h + (r.polarNight ? " (nuit polaire)" : "");
    default:
      return " (il tombe la veille ou le lendemain)";
  }
}

}  // namespace

json TwilightJson(const TwilightReport& r) {
  json e = json::object();
  for (std::size_t k = 0; k < r.events.size(); ++k)
    e[EventNames[k].key] = r.events[k].when ? json(IsoText(*r.events[k].when)) : json(nullptr);
  return {{"position", PositionJson(r.options.position)},
          {"date", units::IsoDate(r.options.date)},
          {"events", e},
          {"sun_highest", r.day.highest},
          {"sun_lowest", r.day.lowest},
          {"midnight_sun", r.midnightSun},
          {"polar_night", r.polarNight}};
}

std::string TwilightText(const TwilightReport& r) {
  std::string s = "# " + PositionText(r.options.position) + ", jour local du " +
                  units::IsoDate(r.options.date) + " (de 0 h à 24 h de temps moyen local)\n";
  s += "# événement                     TU                   heure du fuseau (" + ZoneName(r.zone) +
       ")\n";
  for (std::size_t k = 0; k < r.events.size(); ++k) {
    const SunEvent& e = r.events[k];
    std::string name = Pad(EventNames[k].text, 30);
    if (e.when)
      s += "  " + name + TimeText(*e.when) + "  " + TimeText(e.zoneTime).substr(11) + "\n";
    else
      s += "  " + name + "n'a pas lieu ce jour-là" + NoEventReason(r, e) + "\n";
  }
  return s;
}

int TwilightCommand(Context& c, const cli::Parsed& p) {
  TwilightOptions o;
  o.position = p.Get("--position", Position{});
  o.date = p.Get("--date", cli::TodayUtcDate());
  o.dut1 = p.Get("--dut1", 0.0);
  TwilightReport r = TwilightReportOf(o);
  Warn(c, r.warnings);
  c.out << (p.Has("--json") ? Dump(c, TwilightJson(r)) : TwilightText(r));
  return ExitOk;
}

}  // namespace sights
