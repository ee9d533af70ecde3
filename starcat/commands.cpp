#include "starcat/commands.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <sstream>
#include <system_error>

#include "console/cp850.h"
#include "starcsv/csv.h"
#include "stars/astro.h"
#include "units/units.h"

namespace starcat {

namespace {

// The option values read once, for the handlers (cli::Program::reads), and
// the messages of the values that do not read.

// A date YYYY-MM-DD of 1900 to 2199 that the calendar has.
std::optional<std::chrono::year_month_day> ReadDate(const std::string& s) {
  return units::ParseDate(s);
}

// Minutes of arc written plainly: digits, at most one decimal point
// between digits ("1", "0.5"); no blank, sign, exponent or other base; over
// 0, at most 600.
std::optional<double> ReadTolerance(const std::string& s) {
  const std::size_t point = s.find('.');
  if (s.empty() || point == 0 || point + 1 == s.size()) return std::nullopt;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (i != point && !console::IsAsciiDigit(s[i])) return std::nullopt;
  double t = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), t);
  if (ec != std::errc() || end != s.data() + s.size() || !(t > 0 && t <= 600)) return std::nullopt;
  return t;
}

// The words of --place, in the order of stars::Place.
std::optional<stars::Place> ReadPlace(const std::string& s) {
  const char* const words[] = {"mean", "true", "apparent"};
  for (int p = 0; p < 3; ++p)
    if (s == words[p]) return static_cast<stars::Place>(p);
  return std::nullopt;
}

std::optional<starcsv::CsvDialect> ReadSeparator(const std::string& s) {
  if (s == ",") return starcsv::CsvDialect{};
  if (s == ";") return starcsv::FrenchDialect;
  return std::nullopt;
}

std::optional<StarList> ReadList(const std::string& s) {
  if (s == "nautical") return StarList::Nautical;
  if (s == "french") return StarList::French;
  return std::nullopt;
}

std::string CheckDate(const std::string&, const std::string& value) {
  return "date incorrecte : « " + value + " » (AAAA-MM-JJ, de 1900 à 2199)";
}
std::string CheckPlace(const std::string&, const std::string& value) {
  return "position incorrecte : « " + value + " » (mean, true ou apparent)";
}
std::string CheckTolerance(const std::string&, const std::string& value) {
  return "tolérance incorrecte : « " + value + " » (minutes d'arc, plus de 0 et au plus 600)";
}
std::string CheckSeparator(const std::string&, const std::string& value) {
  return "séparateur incorrect : « " + value + " » (« , » ou « ; »)";
}
std::string CheckList(const std::string&, const std::string& value) {
  return "liste inconnue : « " + value + " » (nautical ou french)";
}

const cli::Option DateOption{"--date", "D",
                             "date AAAA-MM-JJ, en TU (de 1900 à 2199) ; par défaut\n"
                             "aujourd'hui",
                             CheckDate};
const cli::Option PlaceOption{
    "--place",
    "P",
    "mean (position moyenne), true (vraie) ou apparent\n"
    "(apparente, par défaut)",
    CheckPlace,
    false,
    {{"mean", {"moyenne"}}, {"true", {"vraie"}}, {"apparent", {"apparente"}}}};
const cli::Option ReferenceOption{"--reference",
                                  "F",
                                  "table des étoiles de référence à lire au lieu de celle\n"
                                  "du programme",
                                  {}};
const cli::Option ToleranceOption{"--tolerance", "M",
                                  "écart admis en minutes d'arc (par défaut 1) ; sur les\n"
                                  "variations annuelles, le dixième par an",
                                  CheckTolerance};
const cli::Option SeparatorOption{"--separator",
                                  "S",
                                  "« , » (par défaut, point décimal) ou « ; » (virgule\n"
                                  "décimale, comme l'écrit un tableur en français)",
                                  CheckSeparator,
                                  false,
                                  {{",", {}}, {";", {}}}};
const cli::Option EmptyOption{
    "--empty", "", "accepter un CSV sans enregistrement (un en-tête seul)", {}};
const cli::Option ByPositionOption{"--by-position",
                                   "",
                                   "mettre à jour aussi les enregistrements reconnus par leur\n"
                                   "seule position",
                                   {}};

const cli::Option ListOption{"--list",
                             "L",
                             "nautical : la Polaire, les 57 étoiles des éphémérides,\n"
                             "Mimosa, Castor et Sadr (61 enregistrements) ;\n"
                             "french : les 81 étoiles des éphémérides nautiques\n"
                             "françaises, la Polaire puis les autres par SHA\n"
                             "décroissante de la date ; l'enregistrement 60 est une\n"
                             "étoile en S, comme le veut le démarrage de la suite",
                             CheckList,
                             false,
                             {{"nautical", {}}, {"french", {}}}};
const cli::Option ForceOption{"--force", "", "remplacer le catalogue s'il existe déjà", {}};

const cli::Option WaitOption = cli::WaitOption("le catalogue");
const cli::Option InPlaceOption{"--in-place",
                                "",
                                "réécrire le catalogue sur place sans journal là où aucun\n"
                                "journal ne peut être créé à côté de lui ; un arrêt en\n"
                                "cours d'écriture peut alors le laisser en partie ancien",
                                {}};

const cli::Option SvgOption{"--svg", "F", "la carte en SVG dans le fichier F", {}};
const cli::Option ChartOption{
    "--chart", "", "la carte en texte sur la sortie standard (80 x 24)", {}};

const cli::Positional CatalogueArgument{"CATALOGUE", false, ""};

const char* const CatalogueText =
    "CATALOGUE : le fichier du catalogue d'étoiles ; par défaut STARS.SXT du\n"
    "répertoire courant, quelle que soit la casse de son nom.\n";

// Words wrapped into lines of at most 79 columns (UTF-8 counted by
// character).
std::string Wrapped(const std::string& text) {
  std::string out, line, word;
  auto width = [](const std::string& t) {
    std::size_t n = 0;
    for (unsigned char ch : t) n += (ch & 0xC0) != 0x80;
    return n;
  };
  std::istringstream words(text);
  while (words >> word) {
    if (!line.empty() && width(line) + 1 + width(word) > 79) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return out + line + "\n";
}

// What closes a command's help: the catalogue it reads or writes, and the
// exit codes it can give. check: its code 1; replaces: it replaces the
// catalogue, and an old one stays when the new one cannot be written.
std::string Footer(bool check, bool replaces, bool catalogueArgument = true) {
  std::string s = catalogueArgument ? CatalogueText : "";
  s += Wrapped(std::string("Codes de sortie : 0 terminé, ") +
               (check ? "1 enregistrements suspects, " : "") +
               "2 mauvais usage ou mauvaise entrée, ou catalogue utilisé par un autre "
               "programme (rien n'est écrit), 100 lecture impossible, 101 écriture impossible "
               "(disque plein, taille limitée par ulimit -f, erreur d'entrée-sortie" +
               (replaces ? " ; l'ancien catalogue reste" : "") +
               "), 205 et 207 nombre hors des formats dans un calcul.");
  return s;
}

}  // namespace

cli::Program Commands(const Handlers& work) {
  cli::Program program;
  program.name = "starcat";
  program.reads = {{"--date", cli::Reads<std::chrono::year_month_day>(ReadDate)},
                   {"--place", cli::Reads<stars::Place>(ReadPlace)},
                   {"--tolerance", cli::Reads<double>(ReadTolerance)},
                   {"--separator", cli::Reads<starcsv::CsvDialect>(ReadSeparator)},
                   {"--list", cli::Reads<StarList>(ReadList)},
                   {"--wait", cli::ReadWait()}};
  program.usage = "starcat COMMANDE [OPTIONS] [CATALOGUE]";
  program.description =
      "Le catalogue d'étoiles de la suite ramené à une date, contrôlé, listé comme\n"
      "dans les éphémérides, échangé en CSV.";
  program.footer = std::string(CatalogueText) +
                   "Codes de sortie : 0 terminé, 1 enregistrements suspects (check), 2 mauvais\n"
                   "usage ou mauvaise entrée, ou catalogue utilisé par un autre programme (rien\n"
                   "n'est écrit), 100 lecture impossible, 101 écriture impossible (disque plein,\n"
                   "taille limitée par ulimit -f, erreur d'entrée-sortie ; l'ancien catalogue\n"
                   "reste), 205 et 207 nombre hors des formats dans un calcul.\n";
  program.commands = {
      {"list",
       "Liste le catalogue comme la page des étoiles des éphémérides : SHA et Dec\n"
       "en degrés et minutes, variations annuelles en minutes par an. Sans --date,\n"
       "les valeurs enregistrées ; avec --date, la position de cette date pour\n"
       "chaque étoile reconnue.",
       {DateOption, PlaceOption, ReferenceOption, WaitOption},
       {CatalogueArgument},
       work.list,
       "starcat list [--date D] [--place P] [--reference F] [--wait[=S]]\n"
       "                      [CATALOGUE]",
       Footer(false, false),
       {"starcat list --date 2026-06-21 --place vraie"}},
      {"update",
       "Amène chaque étoile reconnue par son nom à la date : Dec1 et Sha1 reçoivent\n"
       "sa position, Dec2 et Sha2 sa variation annuelle. Le nom et les\n"
       "enregistrements non reconnus ne changent pas ; ceux qui ne sont reconnus que\n"
       "par leur position sont signalés et laissés tels quels, sauf --by-position.",
       {DateOption, PlaceOption, ReferenceOption, ByPositionOption, WaitOption, InPlaceOption},
       {CatalogueArgument},
       work.update,
       "starcat update [--date D] [--place P] [--reference F]\n"
       "                      [--by-position] [--wait[=S]] [--in-place] [CATALOGUE]",
       Footer(false, true),
       {"starcat update --date 2027-01-01"}},
      {"check",
       "Cherche les enregistrements suspects et leur cause probable ; n'écrit rien.\n"
       "Code de sortie 0 si rien n'est suspect, 1 sinon.",
       {ToleranceOption, ReferenceOption, WaitOption},
       {CatalogueArgument},
       work.check,
       "starcat check [--tolerance M] [--reference F] [--wait[=S]]\n"
       "                      [CATALOGUE]",
       Footer(true, false),
       {"starcat check --tolerance 0.5"}},
      {"export",
       "Écrit le catalogue en CSV (RFC 4180, UTF-8) sur la sortie standard.",
       {SeparatorOption, WaitOption},
       {CatalogueArgument},
       work.exportCsv,
       "",
       Footer(false, false),
       {"starcat export --separator ';' > pour-tableur.csv"}},
      {"import",
       "Remplace le catalogue par le contenu d'un fichier CSV de la forme d'export,\n"
       "ou le crée s'il n'existe pas. Lit aussi le CSV d'un tableur en français\n"
       "(« ; » entre les champs, virgule décimale), en UTF-8 ou en Windows-1252.",
       {EmptyOption, WaitOption, InPlaceOption},
       {{"FICHIER.csv", true, "il manque le fichier CSV à importer"}, CatalogueArgument},
       work.importCsv,
       "starcat import [--empty] [--wait[=S]] [--in-place] FICHIER.csv\n"
       "                      [CATALOGUE]",
       Footer(false, true),
       {"starcat export > etoiles.csv", "starcat import etoiles.csv"}},
      {"new",
       "Écrit un nouveau catalogue des étoiles d'une liste, à leur position de la\n"
       "date comme update la donne. Refuse de remplacer un fichier existant, sauf\n"
       "--force.",
       {ListOption, DateOption, PlaceOption, ReferenceOption, ForceOption},
       {{"CATALOGUE", true, "il manque le catalogue à écrire"}},
       work.newCatalogue,
       "starcat new --list nautical|french [--date D] [--place P]\n"
       "                      [--reference F] [--force] CATALOGUE",
       "CATALOGUE : le fichier du catalogue à écrire.\n" + Footer(false, true, false),
       {"starcat new --list french --date 2027-01-01 ~/nav/fr/STARS.SXT"}},
      {"chart",
       "Dessine le catalogue sur une carte SHA/Dec : en SVG dans le fichier de --svg,\n"
       "en texte sur la sortie standard avec --chart ou sans --svg. Avec --date, un\n"
       "trait va de la position enregistrée de chaque étoile reconnue à sa position\n"
       "de cette date ; ceux qui dépassent la tolérance sont en rouge.",
       {DateOption, PlaceOption, ReferenceOption, ToleranceOption, SvgOption, ChartOption,
        WaitOption},
       {CatalogueArgument},
       work.chart,
       "starcat chart [--date D] [--place P] [--reference F] [--tolerance M]\n"
       "                      [--svg F] [--chart] [--wait[=S]] [CATALOGUE]",
       Footer(false, false),
       {"starcat chart --date 2026-12-25 --svg carte.svg"}},
  };
  return program;
}

}  // namespace starcat
