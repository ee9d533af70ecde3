// sights compass: the compass error from a bearing, and the deviation
// curve from a file of bearings.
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

namespace {

json AmplitudeJson(const CompassCheck& k) {
  if (!k.amplitude) return nullptr;
  return {{"time", IsoText(k.amplitude->time)},
          {"rising", k.amplitude->rising},
          {"zv", k.amplitude->zv},
          {"amplitude", k.amplitude->amplitude},
          {"error", *k.amplitudeError}};
}

std::string AmplitudeText(const Amplitude& a) {
  double x = a.amplitude;
  return std::string(a.rising ? "E " : "W ") + Format("%.1f°", std::fabs(x)) +
         (x >= 0 ? " N" : " S");
}

int CompassOne(DayContext& c, const cli::Parsed& p) {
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
  Position pos = p.Get("--position", Position{});
  if (!c.load(p)) return cli::ExitUsage;
  BodyTable table(*c.records, *c.reference);
  std::optional<NamedBody> nb = table.Find(p.positionals[1]);
  if (!nb) {
    c.complain("corps inconnu : « " + p.positionals[1] + " »");
    return cli::ExitUsage;
  }
  c.warnDut1({*t}, Dut1Of(p));
  std::optional<double> variation;
  if (p.Has("--variation")) variation = ParseVariation(p.Value("--variation"));
  double eye = 0;
  Number(p.Value("--eye", "0"), 0, 1000, eye);
  CompassCheck k = CheckCompass(nb->body, *t, pos, std::fmod(*bearing, 360.0), variation, eye);
  if (p.Has("--json")) {
    json doc = {{"zv", k.zv}, {"error", k.error}};
    if (k.deviation) doc["deviation"] = *k.deviation;
    if (p.Has("--heading")) doc["heading"] = std::fmod(AngleOf(p, "--heading"), 360.0);
    doc["altitude"] = k.altitude;
    doc["amplitude"] = AmplitudeJson(k);
    c.write(Dump(doc), true);
    return 0;
  }
  std::string s = "# " + FrenchName(nb->body.name) + " le " + TimeText(*t) + " TU à " +
                  PositionText(pos) + " : hauteur " + DegMin(k.altitude) + "\n";
  s += "  Zv " + Azimuth(k.zv) + "   relèvement au compas " + Azimuth(std::fmod(*bearing, 360.0)) +
       "\n";
  s += "  erreur du compas (Zv - relèvement) : " + EastWest(k.error) + "\n";
  if (k.deviation)
    s += "  déviation : " + EastWest(*k.deviation) + " (déclinaison magnétique " +
         EastWest(*variation) + ")\n";
  if (p.Has("--heading"))
    s += "  au cap compas " + Azimuth(std::fmod(AngleOf(p, "--heading"), 360.0)) + "\n";
  if (k.amplitude) {
    s += std::string("  amplitude ") + (k.amplitude->rising ? "au lever" : "au coucher") +
         " visible : " + AmplitudeText(*k.amplitude) + " (Zv " + Azimuth(k.amplitude->zv) + ") à " +
         TimeText(k.amplitude->time).substr(11) + " TU\n";
    s += "  erreur par l'amplitude : " + EastWest(*k.amplitudeError) + "\n";
  }
  c.write(s, false);
  return 0;
}

int CompassFileCommand(DayContext& c, const cli::Parsed& p) {
  if (p.Has("--chart") && p.Has("--json")) {
    c.complain("--chart et --json ne vont pas ensemble");
    return cli::ExitUsage;
  }
  std::string path = c.fileName(p.positionals[0]);
  std::string text;
  if (!c.read(path, "fichier de relèvements", text)) return cli::ExitUsage;
  CompassFile file;
  InputError bad;
  auto complainAt = [&](const InputError& e) {
    c.complain(path + (e.line > 0 ? ", ligne " + std::to_string(e.line) : "") + " : " + e.message);
    return cli::ExitUsage;
  };
  if (!ReadCompassFile(text, file, bad)) return complainAt(bad);
  if (p.Has("--dut1"))
    for (CompassBearing& b : file.bearings) b.time.dut1 = Dut1Of(p);
  if (!c.load(p)) return cli::ExitUsage;
  BodyTable table(*c.records, *c.reference);
  DeviationResult r;
  if (!DeviationOf(file, table, r, bad)) return complainAt(bad);
  std::vector<Instant> times;
  for (const CompassBearing& b : file.bearings) times.push_back(b.time);
  c.warnDut1(times, times.front().dut1);
  const DeviationCurve& k = r.curve;
  if (p.Has("--svg") || p.Has("--chart")) {
    pictures::DeviationInput in;
    std::size_t slash = path.find_last_of('/');
    in.title = slash == std::string::npos ? path : path.substr(slash + 1);
    in.A = k.A;
    in.B = k.B;
    in.C = k.C;
    in.D = k.D;
    in.E = k.E;
    for (std::size_t i = 0; i < file.bearings.size(); ++i)
      in.points.push_back({file.bearings[i].heading, r.observed[i], file.bearings[i].line});
    if (p.Has("--svg")) c.svg(c.fileName(p.Value("--svg")), pictures::DeviationSvg(in));
    if (p.Has("--chart")) {
      c.write(pictures::DeviationChart(in).Render(c.utf8, pictures::ColourWanted()), true);
      return 0;
    }
  }
  if (p.Has("--json")) {
    json residuals = json::array(), table24 = json::array();
    for (double x : r.residuals) residuals.push_back(x);
    for (int h = 0; h < 360; h += 15) table24.push_back({{"heading", h}, {"deviation", k.At(h)}});
    json doc = {{"coefficients", {{"A", k.A}, {"B", k.B}, {"C", k.C}, {"D", k.D}, {"E", k.E}}},
                {"residuals", residuals},
                {"table", table24}};
    c.write(Dump(doc), true);
    return 0;
  }
  std::string s = "# " + path + " : " + std::to_string(file.bearings.size()) + " relèvements à " +
                  PositionText(*file.position) + "\n";
  s += "# déclinaison magnétique " + EastWest(*file.variation) + "\n";
  s += "Courbe de déviation δ = A + B sin ζ + C cos ζ + D sin 2ζ + E cos 2ζ\n";
  s += "(ζ cap compas, déviation est positive) :\n";
  s += "  A " + Format("%+.2f°", k.A) + "  B " + Format("%+.2f°", k.B) + "  C " +
       Format("%+.2f°", k.C) + "  D " + Format("%+.2f°", k.D) + "  E " + Format("%+.2f°", k.E) +
       "\n\n";
  s += "#  ligne  astre           cap      Zv       relèvement  déviation  résidu\n";
  for (std::size_t i = 0; i < file.bearings.size(); ++i) {
    const CompassBearing& b = file.bearings[i];
    s += "   " + Pad(std::to_string(b.line), 7) + Pad(FrenchName(b.body), 16) +
         Pad(Azimuth(b.heading), 9) + Pad(Azimuth(r.zv[i]), 9) + Pad(Azimuth(b.bearing), 12) +
         Pad(Format("%+.2f°", r.observed[i]), 11) + Format("%+.2f°", r.residuals[i]) + "\n";
  }
  s += "\nTable de déviation (cap compas, déviation) :\n";
  for (int h = 0; h < 360; h += 15) {
    bool last = h % 60 == 45;  // four to a line
    s += "  " + Format("%03.0f°", h) + " " +
         (last ? EastWest(k.At(h)) + "\n" : Pad(EastWest(k.At(h)), 12));
  }
  c.write(s, false);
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
