// sights compass: the compass error from a bearing, and the deviation
// curve from a file of bearings.
#include <cmath>

#include "pictures/canvas.h"
#include "pictures/deviation.h"
#include "sights/compass.h"
#include "sights/daycommands_internal.h"
#include "sights/reports.h"
#include "sights/text.h"

namespace sights::day {

namespace {

// Checks the compass against one bearing, or fits a deviation curve to a file of them; Compass
// chooses by the number of positional arguments. Both paths read their arguments, call c.load, and
// only then build a BodyTable on c.records and c.reference. A refusal leaves its message and
// returns cli::ExitUsage before anything is written. The finished report then goes to formatters
// that never touch the context: the JSON keeps its numbers unrounded, the text rounds them for
// reading.
json AmplitudeJson(const CompassCheck& k) {
  if (!k.amplitude) return nullptr;
  return {{"time", IsoText(k.amplitude->time)},
          {"rising", k.amplitude->rising},
          {"zv", k.amplitude->zv},
          {"amplitude", k.amplitude->amplitude},
          {"error", *k.amplitudeError}};
}

// The letter before the number is the side of the horizon, the one after it the sign: a rising at
// -12.34 reads "E 12.3° S". Exactly zero counts as north.
std::string AmplitudeText(const Amplitude& a) {
  double x = a.amplitude;
  return std::string(a.rising ? "E " : "W ") + Format("%.1f°", std::fabs(x)) +
         (x >= 0 ? " N" : " S");
}

int CompassOne(DayContext& c, const cli::Parsed& p) {
  // The command table makes --position optional because a file of bearings carries its own, so the
  // single bearing has to demand it here.
  if (!p.Has("--position")) {
    c.complain("il manque --position");
    return cli::ExitUsage;
  }
  if (p.Has("--svg") || p.Has("--chart")) {
    c.complain("--svg et --chart dessinent la courbe de déviation d'un fichier");
    return cli::ExitUsage;
  }
  std::optional<Instant> t = TimeArgument(c, p);
  if (!t) return cli::ExitUsage;
  std::optional<double> bearing = AngleArgument(c, p, 2, "relèvement incorrect", 360);
  if (!bearing) return cli::ExitUsage;
  CompassOptions o;
  o.position = p.Get("--position", Position{});
  o.time = *t;
  // AngleArgument lets 360 through; folding it gives 0, so both spellings of north reach the
  // report as the same bearing.
  o.bearing = std::fmod(*bearing, 360.0);
  o.heading = p.Find<double>("--heading");
  o.variation = p.Find<double>("--variation");
  o.eye = p.Get("--eye", 0.0);
  o.dut1 = Dut1Of(p);
  // Loading waits until the arguments have been read, so that a mistyped one is refused without
  // it. The pointers below are dereferenced only once it has succeeded.
  if (!c.load(p)) return cli::ExitUsage;
  BodyTable table(*c.records, *c.reference);
  std::optional<NamedBody> nb = table.Find(p.positionals[1]);
  if (!nb) {
    c.complain("corps inconnu : « " + p.positionals[1] + " »");
    return cli::ExitUsage;
  }
  CompassReport r = CompassReportOf(nb->body, o);
  c.warn(r.warnings);
  if (p.Has("--json"))
    c.write(Dump(CompassJson(r)), true);
  else
    c.write(CompassText(r), false);
  return 0;
}

// The deviation curve drawn: its coefficients and the deviations observed.
pictures::DeviationInput DeviationPicture(const DeviationReport& r) {
  const DeviationCurve& k = r.result.curve;
  pictures::DeviationInput in;
  std::size_t slash = r.path.find_last_of('/');
  in.title = slash == std::string::npos ? r.path : r.path.substr(slash + 1);
  in.A = k.A;
  in.B = k.B;
  in.C = k.C;
  in.D = k.D;
  in.E = k.E;
  // observed runs parallel to bearings, so one index pairs a deviation with the heading and the
  // line it came from.
  for (std::size_t i = 0; i < r.file.bearings.size(); ++i)
    in.points.push_back(
        {r.file.bearings[i].heading, r.result.observed[i], r.file.bearings[i].line});
  return in;
}

int CompassFileCommand(DayContext& c, const cli::Parsed& p) {
  if (p.Has("--chart") && p.Has("--json")) {
    c.complain("--chart et --json ne vont pas ensemble");
    return cli::ExitUsage;
  }
  std::string path = c.fileName(p.positionals[0]);
  std::string text;
  if (!c.read(path, "fichier de relèvements", text)) return cli::ExitUsage;
  auto complainAt = [&](const InputError& e) {
    c.complain(InputErrorText(path, e));
    return cli::ExitUsage;
  };
  console::Result<CompassFile, InputError> file = ReadCompassFile(text);
  if (!file) return complainAt(file.Error());
  // Kept optional, unlike Dut1Of, because the file has a dut1 too: an absent option must not pass
  // for a given 0.
  const std::optional<double> dut1 = p.Find<double>("--dut1");
  if (!c.load(p)) return cli::ExitUsage;
  // The file is moved into the report and is read from there afterwards, through r.file. The
  // BodyTable is a temporary that dies with this statement, so nothing in the report may refer to
  // it.
  console::Result<DeviationReport, InputError> report =
      DeviationReportOf(path, std::move(file).Value(), dut1, BodyTable(*c.records, *c.reference));
  if (!report) return complainAt(report.Error());
  const DeviationReport& r = *report;
  c.warn(r.warnings);
  // One picture input serves both options. --svg alone falls through to the text or the JSON
  // below, while --chart takes their place and returns.
  if (p.Has("--svg") || p.Has("--chart")) {
    pictures::DeviationInput in = DeviationPicture(r);
    if (p.Has("--svg")) c.svg(c.fileName(p.Value("--svg")), pictures::DeviationSvg(in));
    if (p.Has("--chart")) {
      c.write(pictures::DeviationChart(in).Render(c.utf8, pictures::ColourWanted()), true);
      return 0;
    }
  }
  if (p.Has("--json"))
    c.write(Dump(DeviationJson(r)), true);
  else
    c.write(DeviationText(r), false);
  return 0;
}

}  // namespace

int Compass(DayContext& c, const cli::Parsed& p) {
  switch (p.positionals.size()) {
    case 1:
      return CompassFileCommand(c, p);
    case 3:
      return CompassOne(c, p);
    default:
      c.complain("il faut FICHIER, ou HEURE ASTRE RELÈVEMENT");
      return cli::ExitUsage;
  }
}

}  // namespace sights::day

namespace sights {

using day::Azimuth;
using day::EastWest;

// Without a value, deviation and heading are left out of the document, but amplitude stays as
// null.
json CompassJson(const CompassReport& r) {
  const CompassCheck& k = r.check;
  json doc = {{"zv", k.zv}, {"error", k.error}};
  if (k.deviation) doc["deviation"] = *k.deviation;
  if (r.options.heading) doc["heading"] = *r.options.heading;
  doc["altitude"] = k.altitude;
  doc["amplitude"] = day::AmplitudeJson(k);
  return doc;
}

std::string CompassText(const CompassReport& r) {
  const CompassOptions& o = r.options;
  const CompassCheck& k = r.check;
  std::string s = "# " + FrenchName(r.body) + " le " + TimeText(o.time) + " TU à " +
                  PositionText(o.position) + " : hauteur " + DegMin(k.altitude) + "\n";
  s += "  Zv " + Azimuth(k.zv) + "   relèvement au compas " + Azimuth(o.bearing) + "\n";
  s += "  erreur du compas (Zv - relèvement) : " + EastWest(k.error) + "\n";
  // Relies on a deviation being present only with a variation, which is dereferenced here.
  if (k.deviation)
    s += "  déviation : " + EastWest(*k.deviation) + " (déclinaison magnétique " +
         EastWest(*o.variation) + ")\n";
  if (o.heading) s += "  au cap compas " + Azimuth(*o.heading) + "\n";
  // amplitudeError is expected to be set whenever amplitude is. substr(11) drops eleven
  // characters, the length of a date and its space as in "2026-12-25 ", to leave the time.
  if (k.amplitude) {
    s += std::string("  amplitude ") + (k.amplitude->rising ? "au lever" : "au coucher") +
         " visible : " + day::AmplitudeText(*k.amplitude) + " (Zv " + Azimuth(k.amplitude->zv) +
         ") à " + TimeText(k.amplitude->time).substr(11) + " TU\n";
    s += "  erreur par l'amplitude : " + EastWest(*k.amplitudeError) + "\n";
  }
  return s;
}

json DeviationJson(const DeviationReport& r) {
  const DeviationCurve& k = r.result.curve;
  json residuals = json::array(), table24 = json::array();
  for (double x : r.result.residuals) residuals.push_back(x);
  for (int h = 0; h < 360; h += 15) table24.push_back({{"heading", h}, {"deviation", k.At(h)}});
  return {{"coefficients", {{"A", k.A}, {"B", k.B}, {"C", k.C}, {"D", k.D}, {"E", k.E}}},
          {"residuals", residuals},
          {"table", table24}};
}

std::string DeviationText(const DeviationReport& r) {
  const CompassFile& file = r.file;
  const DeviationCurve& k = r.result.curve;
  std::string s = "# " + r.path + " : " + std::to_string(file.bearings.size()) + " relèvements à " +
                  PositionText(*file.position) + "\n";
  s += "# déclinaison magnétique " + EastWest(*file.variation) + "\n";
  s += "Courbe de déviation δ = A + B sin ζ + C cos ζ + D sin 2ζ + E cos 2ζ\n";
  s += "(ζ cap compas, déviation est positive) :\n";
  s += "  A " + Format("%+.2f°", k.A) + "  B " + Format("%+.2f°", k.B) + "  C " +
       Format("%+.2f°", k.C) + "  D " + Format("%+.2f°", k.D) + "  E " + Format("%+.2f°", k.E) +
       "\n\n";
  // The gaps between titles follow the Pad widths of the rows: 3 characters, then 7, 16, 9, 9, 12
  // and 11. Change both together.
  s += "#  ligne  astre           cap      Zv       relèvement  déviation  résidu\n";
  for (std::size_t i = 0; i < file.bearings.size(); ++i) {
    const CompassBearing& b = file.bearings[i];
    s += "   " + Pad(std::to_string(b.line), 7) + Pad(FrenchName(b.body), 16) +
         Pad(Azimuth(b.heading), 9) + Pad(Azimuth(r.result.zv[i]), 9) +
         Pad(Azimuth(b.bearing), 12) + Pad(Format("%+.2f°", r.result.observed[i]), 11) +
         Format("%+.2f°", r.result.residuals[i]) + "\n";
  }
  s += "\nTable de déviation (cap compas, déviation) :\n";
  for (int h = 0; h < 360; h += 15) {
    // 0, 15 and 30 are padded and 45 ends the line; 345 leaves 45 too, so the sixth and last line
    // is also closed.
    bool last = h % 60 == 45;  // four to a line
    s += "  " + Format("%03.0f°", h) + " " +
         (last ? EastWest(k.At(h)) + "\n" : Pad(EastWest(k.At(h)), 12));
  }
  return s;
}

}  // namespace sights
