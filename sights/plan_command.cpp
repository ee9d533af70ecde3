// sights plan: the bodies up at the moment of the plan, the best sets of
// stars, as text, JSON or pictures.

#include <chrono>
#include <cmath>
#include <string>

#include "cli/cli.h"
#include "sights/context.h"
#include "sights/drawing.h"
#include "sights/plan.h"
#include "sights/reports.h"
#include "sights/sights.h"
#include "sights/text.h"
#include "units/units.h"

namespace sights {

namespace {

const char* KindWord(BodyKind k) {
  switch (k) {
    case BodyKind::Sun:
      return "sun";
    case BodyKind::Moon:
      return "moon";
    case BodyKind::Planet:
      return "planet";
    default:
      return "star";
  }
}

}  // namespace

std::string PlanJson(const PlanReport& r) {
  const Plan& plan = r.plan;
  json sets = json::array();
  for (const StarSet& s : plan.sets) {
    json names = json::array();
    for (int i : s.bodies) names.push_back(plan.bodies[i].name);
    sets.push_back({{"size", s.bodies.size()}, {"bodies", names}, {"spread", s.spread}});
  }
  json doc = {{"time", IsoText(plan.time)},
              {"moment", r.method},
              {"position", PositionJson(plan.position)},
              {"sun_altitude", plan.sunAltitude},
              {"sets", sets},
              {"no_sets", plan.noSets.empty() ? json(nullptr) : json(plan.noSets)}};
  // The bodies, the first key, written one at a time as dump(2) would
  // write them: a catalogue's many stars never make one large tree.
  auto value = [](const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); };
  std::string text = "{\n  \"bodies\": [";
  text.reserve(plan.bodies.size() * 160 + 1024);
  for (std::size_t i = 0; i < plan.bodies.size(); ++i) {
    const PlannedBody& b = plan.bodies[i];
    text += i ? ",\n    {\n" : "\n    {\n";
    text += "      \"hc\": " + value(b.hc) + ",\n";
    text += "      \"kind\": " + value(KindWord(b.kind)) + ",\n";
    text +=
        "      \"magnitude\": " + value(b.magnitude ? json(*b.magnitude) : json(nullptr)) + ",\n";
    text += "      \"name\": " + value(b.name) + ",\n";
    text += "      \"record\": " + value(b.record >= 0 ? json(b.record) : json(nullptr)) + ",\n";
    text += "      \"zn\": " + value(b.zn) + "\n    }";
  }
  text += plan.bodies.empty() ? "]" : "\n  ]";
  // "{\n  ...": the other keys, after the bodies.
  std::string rest = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  text += ",\n" + rest.substr(2);
  return text;
}

std::string PlanText(const PlanReport& r) {
  const Plan& plan = r.plan;
  // The moment and how it was chosen, folded within 80 columns.
  std::string s = Folded("# " + PositionText(plan.position) + ", " + TimeText(plan.time) + " TU",
                         "(" + r.what + ")", "#   ");
  s += "# He avant réfraction et dépression, vue de la surface de la Terre\n";
  std::string head = "  " + Pad("Zv", 7, true) + "  " + Pad("He", 9, true) + "  " +
                     Pad("mag", 5, true) + "  " + Pad("corps", 16) + "  fiche\n";
  head[0] = '#';
  s += head;
  for (const PlannedBody& b : plan.bodies) {
    s += "  " + Pad(Format("%.1f°", b.zn), 7, true) + "  " + Pad(DegMin(b.hc), 9, true) + "  " +
         Pad(b.magnitude ? Format("%+.1f", *b.magnitude) : "", 5, true) + "  " +
         Pad(FrenchName(b.name), 16) + "  " + (b.record >= 0 ? std::to_string(b.record) : "") +
         "\n";
  }
  if (!plan.noSets.empty())
    return s + "\n" +
           Folded("Pas de groupe d'étoiles :",
                  plan.noSets + " (Soleil à " + DegMin(plan.sunAltitude) + ")", "  ");
  for (int size : {3, 4}) {
    s += "\nMeilleurs groupes de " + std::to_string(size) + " astres (hauteurs de " +
         Format("%g", r.options.minAlt) + "° à " + Format("%g", r.options.maxAlt) + "°) :\n";
    int rank = 0;
    for (const StarSet& set : plan.sets) {
      if (static_cast<int>(set.bodies.size()) != size) continue;
      std::string names;
      for (int i : set.bodies)
        names += (names.empty() ? "" : ", ") + FrenchName(plan.bodies[i].name) + " (Zv " +
                 Format("%03.0f", std::fmod(std::round(plan.bodies[i].zn), 360.0)) + "°, Hv " +
                 Format("%.0f", plan.bodies[i].hc) + "°)";
      s += "  " + std::to_string(++rank) + ". " + names + " ; écart à l'idéal " +
           Format("%.0f", set.spread) + "°\n";
    }
    if (rank == 0) s += "  aucun\n";
  }
  return s;
}

int PlanCommand(Context& c, const cli::Parsed& p) {
  if (p.Has("--at") && p.Has("--twilight")) {
    Complain(c, "--at et --twilight ne vont pas ensemble");
    return ExitBad;
  }
  PlanOptions o;
  o.minAlt = p.Get("--min", 15.0);
  o.maxAlt = p.Get("--max", 65.0);
  o.dut1 = p.Get("--dut1", 0.0);
  if (o.minAlt >= o.maxAlt) {
    Complain(c, "--min doit être inférieure à --max");
    return ExitBad;
  }
  o.position = p.Get("--position", Position{});
  o.date = p.Get("--date", cli::TodayUtcDate());
  o.at = p.Find<TimeOfDay>("--at");
  o.morning = p.Get("--twilight", false);
  if (!ChartOptions(c, p)) return ExitBad;
  o.picture = !c.svgPath.empty() || p.Has("--chart");
  if (!LoadReference(c) || !LoadCatalogue(c, p)) return ExitBad;
  BodyTable table(c.records, c.reference);
  PlanReport r = PlanReportOf(o, table);
  Warn(c, r.warnings);
  switch (r.refused) {
    case PlanReport::Refused::NoSuchTime:
      Complain(c, "heure incorrecte pour --at : « " + p.Value("--at") + " » le " +
                      units::IsoDate(o.date) +
                      " (la seconde 60 n'existe qu'à 23:59:60 d'un jour de seconde intercalaire)");
      return ExitBad;
    case PlanReport::Refused::NoTwilight:
      Complain(c, std::string("pas de crépuscule ") + (o.morning ? "du matin" : "du soir") +
                      " ce jour-là à cette position : " + r.why + " ; --at donne une heure");
      return ExitNoEvent;
    case PlanReport::Refused::No:
      break;
  }
  if (!c.note.empty()) Complain(c, c.note);
  if (o.picture) {
    pictures::SkyInput sky = SkyOf(r.plan, *r.sky, o.minAlt, o.maxAlt);
    if (!c.svgPath.empty()) c.svg = pictures::SkySvg(sky);
    if (p.Has("--chart")) {
      c.out << TextPicture(c, pictures::SkyChart(sky));
      return ExitOk;
    }
  }
  if (p.Has("--json")) {
    c.rawOutput = true;
    c.out << PlanJson(r);
  } else {
    c.out << PlanText(r);
  }
  return ExitOk;
}

}  // namespace sights
