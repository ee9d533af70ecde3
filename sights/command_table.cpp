// sights' command table: the commands, their options with the readers of
// their values and the messages of the values that do not read, their help
// texts, and the handlers.
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "cli/cli.h"
#include "ephemeris/timescales.h"
#include "sights/compass.h"
#include "sights/context.h"
#include "sights/reports.h"
#include "sights/text.h"
#include "storage/files.h"
#include "units/units.h"

namespace sights {

namespace {

// The option values read once, for the handlers, and the messages of the
// values that do not read.

const cli::Read ReadPosition =
    cli::Reads<Position>([](const std::string& v) { return ParsePosition(v); });
const cli::Read ReadTime =
    cli::Reads<TimeOfDay>([](const std::string& v) -> std::optional<TimeOfDay> {
      TimeOfDay t;
      if (!ParseTime(v, t.hour, t.minute, t.second)) return std::nullopt;
      return t;
    });
// The twilight, its spellings made one: true for the morning's.
const cli::Read ReadMorning = cli::Reads<bool>([](const std::string& v) -> std::optional<bool> {
  if (v == "morning") return true;
  if (v == "evening") return false;
  return std::nullopt;
});
// A course or a heading: 0° to 360°, 360° read as 0°.
const cli::Read ReadCompassAngle =
    cli::Reads<double>([](const std::string& v) -> std::optional<double> {
      std::optional<double> a = ParseAngle(v);
      if (!a || *a > 360) return std::nullopt;
      return std::fmod(*a, 360.0);
    });
const cli::Read ReadVariation =
    cli::Reads<double>([](const std::string& v) { return ParseVariation(v); });
cli::Read ReadNumber(double lo, double hi) {
  return cli::Reads<double>([lo, hi](const std::string& v) -> std::optional<double> {
    double x;
    if (!Number(v, lo, hi, x)) return std::nullopt;
    return x;
  });
}

std::string CheckPosition(const std::string& o, const std::string& v) {
  return "position incorrecte pour " + o + " : « " + v +
         " » (N 47°30.0′ W 5°12.0′, 47°30.0′N 005°12.0′W ou 47.5 -5.2)";
}
std::string CheckTwilight(const std::string& o, const std::string& v) {
  return "valeur incorrecte pour " + o + " : « " + v + " » (matin ou soir, morning ou evening)";
}
std::string CheckAltitude(const std::string& o, const std::string& v) {
  return "hauteur incorrecte pour " + o + " : « " + v + " » (0 à 90)";
}
std::string CheckDut1(const std::string& o, const std::string& v) {
  return "valeur incorrecte pour " + o + " : « " + v + " » (secondes, de -1000 à 1000)";
}

const cli::Option PositionOption{"--position", "P",
                                 "position : N 47°30.0′ W 5°12.0′, 47°30.0′N 005°12.0′W\n"
                                 "ou 47.5 -5.2 (nord et est positifs)",
                                 CheckPosition, true};
const cli::Option DateOption{"--date", "D",
                             "date AAAA-MM-JJ (de 1900 à 2199) ;\npar défaut aujourd'hui (TU)",
                             cli::CheckDate};
const cli::Option Dut1Option{"--dut1", "S", "UT1 - UTC en secondes (par défaut 0)", CheckDut1};
const cli::Option JsonOption{"--json", "", "un document JSON au lieu du texte", nullptr};
const cli::Option SvgOption{"--svg", "F", "le dessin en SVG dans le fichier F", nullptr};
const cli::Option ChartOption{"--chart", "",
                              "le dessin en texte (80 x 24) au lieu du texte sur la\n"
                              "sortie standard",
                              nullptr};
const cli::Option CatalogueOption{"--catalogue", "F",
                                  "catalogue d'étoiles ; par défaut STARS.SXT du\n"
                                  "répertoire courant, quelle que soit la casse de\n"
                                  "son nom",
                                  nullptr};
const cli::Option WaitOption = cli::WaitOption("le catalogue");

}  // namespace

cli::Program MakeProgram(Context& c) {
  cli::Program p;
  p.name = "sights";
  p.usage = "sights COMMANDE [OPTIONS]";
  p.description =
      "Les visées au sextant : les crépuscules du jour, le plan des visées (les\n"
      "astres levés et les meilleurs groupes d'étoiles), la réduction des visées\n"
      "en droites de hauteur et le point ; la méridienne, l'astre inconnu et le\n"
      "contrôle du compas.";
  p.reads = {{"--position", ReadPosition},
             {"--date", cli::ReadDate()},
             {"--dut1", ReadNumber(-ephemeris::Dut1Limit, ephemeris::Dut1Limit)},
             {"--min", ReadNumber(0, 90)},
             {"--max", ReadNumber(0, 90)},
             {"--at", ReadTime},
             {"--twilight", ReadMorning},
             // noon, identify and compass (daycommands.cpp)
             {"--course", ReadCompassAngle},
             {"--heading", ReadCompassAngle},
             {"--speed", ReadNumber(0, 100)},
             {"--altitude-tolerance", ReadNumber(0, 90)},
             {"--azimuth-tolerance", ReadNumber(0, 180)},
             {"--eye", ReadNumber(0, 1000)},
             {"--variation", ReadVariation},
             {"--wait", cli::ReadWait()}};
  p.footer =
      "Les heures sont en TU. Le catalogue n'est que lu.\n"
      "Codes de sortie : 0 terminé, 1 pas de crépuscule ce jour-là (plan) ou pas\n"
      "de point (reduce), 2 mauvais usage ou mauvaise entrée (rien n'est écrit\n"
      "sur la sortie).\n";
  cli::Command twilight;
  twilight.name = "twilight";
  twilight.what =
      "Les heures des crépuscules nautique (Soleil à -12°) et civil (-6°), du lever\n"
      "et du coucher (centre à -50′) du jour local à la position.";
  twilight.options = {PositionOption, DateOption, Dut1Option, JsonOption};
  twilight.handler = [&c](const cli::Parsed& parsed) { return TwilightCommand(c, parsed); };
  twilight.examples = {"sights twilight --position 'N 48°20′ W 5°30′' --date 2026-12-25"};
  twilight.footer =
      "Les heures sont en TU.\n"
      "Codes de sortie : 0 terminé, 2 mauvais usage ou mauvaise entrée (rien n'est\n"
      "écrit sur la sortie).\n";
  cli::Command plan;
  plan.name = "plan";
  plan.what =
      "Les astres au-dessus de l'horizon à l'heure du plan, par azimut, et les\n"
      "meilleurs groupes de trois et de quatre étoiles. L'heure du plan est --at,\n"
      "ou le milieu du crépuscule (entre civil et nautique) de --twilight.";
  plan.options = {
      PositionOption,
      DateOption,
      {"--twilight",
       "T",
       "matin ou soir (par défaut) ; morning ou evening",
       CheckTwilight,
       false,
       {{"morning", {"matin"}}, {"evening", {"soir"}}}},
      {"--at", "HH:MM", "heure TU du plan, HH:MM ou HH:MM:SS", CheckTime},
      CatalogueOption,
      {"--min", "H", "hauteur minimale des groupes, degrés (par défaut 15)", CheckAltitude},
      {"--max", "H", "hauteur maximale des groupes, degrés (par défaut 65)", CheckAltitude},
      Dut1Option,
      JsonOption,
      SvgOption,
      ChartOption,
      WaitOption};
  plan.usage =
      "sights plan --position P [--date D] [--twilight T | --at HH:MM]\n"
      "            [--catalogue F] [--min H] [--max H] [--dut1 S] [--json]\n"
      "            [--svg F] [--chart] [--wait[=S]]";
  plan.handler = [&c](const cli::Parsed& parsed) { return PlanCommand(c, parsed); };
  plan.examples = {
      "sights plan --position 'N 48°20′ W 5°30′' --date 2026-12-25 --twilight soir",
      "sights plan --position 'N 48°20′ W 5°30′' --date 2026-12-25 --at 17:30 --chart"};
  plan.footer =
      "Les heures sont en TU. Le catalogue n'est que lu.\n"
      "Codes de sortie : 0 terminé, 1 pas de crépuscule ce jour-là, 2 mauvais usage\n"
      "ou mauvaise entrée (rien n'est écrit sur la sortie).\n";
  cli::Command reduce;
  reduce.name = "reduce";
  reduce.what =
      "Réduit chaque visée du fichier en droite de hauteur, puis calcule le point\n"
      "par les moindres carrés, ses ellipses d'erreur (à 1σ et à 95 %) et les\n"
      "visées aberrantes. Le fichier peut donner l'écart-type des visées en\n"
      "minutes (« écart-type 0.5 » ou « sigma 0.5 »).";
  reduce.options = {CatalogueOption, Dut1Option, JsonOption, SvgOption, ChartOption, WaitOption};
  reduce.positionals = {{"FICHIER", true, "il manque le fichier de visées"}};
  reduce.usage =
      "sights reduce [--catalogue F] [--dut1 S] [--json] [--svg F] [--chart]\n"
      "              [--wait[=S]] FICHIER";
  reduce.handler = [&c](const cli::Parsed& parsed) { return ReduceCommand(c, parsed); };
  reduce.footer =
      "Les heures du fichier sont en TU. Le catalogue n'est que lu.\n"
      "Codes de sortie : 0 terminé, 2 mauvais usage ou mauvaise entrée (rien n'est\n"
      "écrit sur la sortie).\n";
  p.commands = {twilight, plan, reduce};
  c.day.write = [&c](const std::string& text, bool raw) {
    c.rawOutput = c.rawOutput || raw;
    c.out << text;
  };
  c.day.complain = [&c](const std::string& m) { Complain(c, m); };
  c.day.load = [&c](const cli::Parsed& parsed) {
    if (!LoadReference(c) || !LoadCatalogue(c, parsed)) return false;
    if (!c.note.empty()) Complain(c, c.note);
    return true;
  };
  c.day.reference = &c.reference;
  c.day.records = &c.records;
  c.day.fileName = storage::ResolveGivenPath;
  c.day.read = [&c](const std::string& path, const std::string& what, std::string& bytes) {
    return ReadInput(c, path, what, bytes);
  };
  c.day.svg = [&c](const std::string& path, const std::string& svg) {
    c.svgPath = path;
    c.svg = svg;
  };
  c.day.warn = [&c](const std::vector<std::string>& warnings) { Warn(c, warnings); };
  c.day.utf8 = c.utf8;
  for (cli::Command& day :
       DayCommands(c.day, {PositionOption, DateOption, Dut1Option, JsonOption, SvgOption,
                           ChartOption, CatalogueOption, WaitOption}))
    p.commands.push_back(day);
  return p;
}

}  // namespace sights
