// The day's commands in the program's table: their options, the messages
// of their values that do not read (the values are read once, by the
// program's reads), their help texts.
#include "sights/daycommands.h"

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

namespace sights {

using namespace day;

namespace {

// The message of a number out of [lo, hi].
cli::Check Range(const char* what, double lo, double hi) {
  // The bounds are only printed, so changing them here changes the message and not what is
  // accepted. The noun must be feminine to agree with "incorrecte": "vitesse" with 0 and 100 gives
  // "vitesse incorrecte pour --speed : « 120 » (0 à 100)". The lambda copies the pointer `what`,
  // not its text, so pass a string literal.
  return [=](const std::string& o, const std::string& v) -> std::string {
    return std::string(what) + " incorrecte pour " + o + " : « " + v + " » (" + Format("%g", lo) +
           " à " + Format("%g", hi) + ")";
  };
}
// Returns its message whatever the value, so it is meant for one that has already failed to read.
std::string CheckAngle360(const std::string& o, const std::string& v) {
  return "angle incorrect pour " + o + " : « " + v + " » (0° à 360°)";
}
std::string CheckVariation(const std::string& o, const std::string& v) {
  return "déclinaison magnétique incorrecte pour " + o + " : « " + v +
         " » (3.5, -3.5, 3°30′W ; est positive)";
}

}  // namespace

// Each handler holds a reference to c, so the context must outlive the commands returned; the
// options are copied out of o, which need not.
std::vector<cli::Command> DayCommands(DayContext& c, const DayOptions& o) {
  const std::string footer =
      "Les heures sont en TU. Le catalogue n'est que lu.\n"
      "Codes de sortie : 0 terminé, 2 mauvais usage ou mauvaise entrée (rien n'est\n"
      "écrit sur la sortie).\n";
  const cli::Option course{"--course", "C", "route vraie en degrés (avec --speed)", CheckAngle360};
  const cli::Option speed{"--speed", "S", "vitesse en nœuds (avec --course)",
                          Range("vitesse", 0, 100)};
  cli::Command noon;
  noon.name = "noon";
  noon.what =
      "Le passage du Soleil au méridien du navire en route : l'heure TU et celle du\n"
      "fuseau, la longitude à ce moment, la déclinaison du Soleil et la hauteur\n"
      "méridienne attendue. La position est l'estimée de --at (TU, par défaut 0 h)\n"
      "à la date donnée.";
  // No --catalogue or --wait, unlike the two commands below: this one follows the Sun alone.
  noon.options = {
      o.position,
      o.date,
      {"--at", "HH:MM", "heure TU de la position estimée (par défaut 00:00)", CheckTime},
      course,
      speed,
      o.dut1,
      o.json};
  noon.usage =
      "sights noon --position P [--date D] [--at HH:MM]\n"
      "            [--course C --speed S] [--dut1 S] [--json]";
  noon.handler = [&c](const cli::Parsed& p) { return Noon(c, p); };
  noon.examples = {"sights noon --position '46 -12' --date 2026-06-21 --course 200 --speed 15"};
  noon.footer = footer;

  cli::Command identify;
  identify.name = "identify";
  identify.what =
      "Nomme l'astre observé à la hauteur HS (au sextant, corrigée ici de la seule\n"
      "réfraction moyenne) et à l'azimut vrai ZN : les étoiles du catalogue et\n"
      "celles de la table de référence jusqu'à la magnitude 4,0, les planètes, le\n"
      "Soleil et la Lune, dans les tolérances, le meilleur d'abord. Deux astres\n"
      "ou plus dans les tolérances : l'identification est dite ambiguë.";
  // The defaults are worded here but not set; the handler has to apply the same ones. Azimuths are
  // at most 180° apart the short way round, so that upper limit already admits any of them.
  identify.options = {o.position,
                      {"--altitude-tolerance", "D", "tolérance en hauteur, degrés (par défaut 2)",
                       Range("tolérance", 0, 90)},
                      {"--azimuth-tolerance", "D", "tolérance en azimut, degrés (par défaut 5)",
                       Range("tolérance", 0, 180)},
                      o.catalogue,
                      o.wait,
                      o.dut1,
                      o.json};
  // All three are required, and their order matters: TimeArgument takes the time from
  // positionals[0].
  identify.positionals = {{"HEURE", true, "il manque l'heure (AAAA-MM-JJTHH:MM:SS)"},
                          {"HS", true, "il manque la hauteur"},
                          {"ZN", true, "il manque l'azimut"}};
  identify.usage =
      "sights identify --position P [--altitude-tolerance D]\n"
      "            [--azimuth-tolerance D] [--catalogue F] [--wait[=S]]\n"
      "            [--dut1 S] [--json] HEURE HS ZN";
  identify.handler = [&c](const cli::Parsed& p) { return IdentifyCommand(c, p); };
  identify.examples = {
      "sights identify --position 'N 48°20′ W 5°30′' 2026-12-25T17:20:00 31°44.3′ 055"};
  identify.footer = footer;

  cli::Command compass;
  compass.name = "compass";
  compass.what =
      "L'erreur du compas par le relèvement d'un astre : Zv par les éphémérides,\n"
      "l'erreur E = Zv - relèvement (est ou ouest), la déviation avec --variation ;\n"
      "près du lever ou du coucher, l'amplitude visible (le centre du Soleil ou de\n"
      "la Lune à un demi-diamètre au-dessus de l'horizon de la mer). Avec un\n"
      "FICHIER de relèvements sur plusieurs caps : les coefficients A à E de la\n"
      "courbe de déviation par les moindres carrés, les résidus et la table.";
  // A copy is loosened, and o.position keeps its setting for noon and identify. A file of bearings
  // brings its own position; for a single bearing CompassOne asks for the option itself.
  cli::Option position = o.position;
  position.required = false;
  // One table serves both forms, so it cannot refuse an option that suits only one: CompassOne
  // turns away --svg and --chart. The 0 m of --eye is applied there too, by p.Get, and must match
  // this help.
  compass.options = {
      position,
      {"--heading", "H", "cap au compas, degrés", CheckAngle360},
      {"--variation", "V", "déclinaison magnétique, degrés (est positive)", CheckVariation},
      {"--eye", "M", "hauteur d'œil, mètres, pour l'amplitude (par défaut 0)",
       Range("hauteur d'œil", 0, 1000)},
      o.catalogue,
      o.wait,
      o.dut1,
      o.json,
      o.svg,
      o.chart};
  // The last two may be absent and so have no message of their own. Compass then counts: one
  // argument is a file, three are a time, a body and a bearing, and two are refused.
  compass.positionals = {{"HEURE|FICHIER", true, "il manque l'heure ou le fichier"},
                         {"ASTRE", false, ""},
                         {"RELÈVEMENT", false, ""}};
  compass.usage =
      "sights compass --position P [--heading H] [--variation V]\n"
      "            [--eye M] [--catalogue F] [--wait[=S]] [--dut1 S] [--json]\n"
      "            HEURE ASTRE RELÈVEMENT\n"
      "            ou : sights compass [--catalogue F] [--wait[=S]] [--dut1 S]\n"
      "            [--json] [--svg F] [--chart] FICHIER";
  compass.handler = [&c](const cli::Parsed& p) { return Compass(c, p); };
  compass.examples = {
      "sights compass --position '48 -5' 2026-12-25T16:20 Soleil 238 --variation -1.5"};
  // The line format repeats what ReadCompassFile takes, with the bearing before the heading; keep
  // the two in step.
  compass.footer =
      "Un FICHIER de relèvements : « position P », « variation V » (est positive),\n"
      "puis des lignes « AAAA-MM-JJ HH:MM:SS ASTRE RELÈVEMENT CAP ».\n" +
      footer;
  // The braces copy the three commands into the vector; the copied handlers still refer to the
  // same c.
  return {noon, identify, compass};
}

}  // namespace sights
