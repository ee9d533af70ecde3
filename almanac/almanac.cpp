#include "almanac/almanac.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "almanac/day.h"
#include "almanac/pdf.h"
#include "almanac/report.h"
#include "cli/cli.h"
#include "console/console.h"
#include "console/result.h"
#include "console/text.h"
#include "storage/files.h"
#include "units/units.h"

namespace almanac {

namespace {

using units::FirstYear;
using units::LastYear;
constexpr int MostDays = 366;

// The options' values, read once (the program's reads), and the messages
// of the values that do not read.

// A number of days, 1 to 366, in digits alone.
const cli::Read ReadDays = cli::Reads<int>([](const std::string& v) -> std::optional<int> {
  if (v.empty() || v.size() > 3) return std::nullopt;
  for (char ch : v)
    if (ch < '0' || ch > '9') return std::nullopt;
  int n = std::stoi(v);
  if (n < 1 || n > MostDays) return std::nullopt;
  return n;
});
// Seconds of UT1 - UTC, -1 to 1, a number written plainly.
const cli::Read ReadDut1 = cli::Reads<double>([](const std::string& v) -> std::optional<double> {
  if (v.empty() || v[0] == ' ' || v.find_first_of("xXnNiIpP") != std::string::npos)
    return std::nullopt;
  char* end = nullptr;
  double x = std::strtod(v.c_str(), &end);
  if (end != v.c_str() + v.size() || x < -1 || x > 1) return std::nullopt;
  return x;
});

std::string CheckDays(const std::string& o, const std::string& v) {
  return "nombre de jours incorrect pour " + o + " : « " + v + " » (1 à 366)";
}
std::string CheckDut1(const std::string& o, const std::string& v) {
  return "valeur incorrecte pour " + o + " : « " + v + " » (secondes, de -1 à 1)";
}
std::string CheckPdf(const std::string& o, const std::string& v) {
  return v.empty() ? "il manque le nom du fichier après " + o : "";
}

// A first look at the PDF's path, before the work: its directory exists and
// the path is not a directory. The replacement says the last word.
console::StatusOf<console::Message> PdfPathPlausible(const std::string& path) {
  std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  if (dir.empty()) dir = "/";
  auto refused = [&path](const char* why) {
    return console::Message{"impossible d'écrire " + path + " : " + why};
  };
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return refused("répertoire introuvable");
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return refused("c'est un répertoire");
  if (access(dir.c_str(), W_OK) != 0 && access(path.c_str(), W_OK) != 0)
    return refused("accès refusé");
  return {};
}

// "[#########           ]  45 %  (165/365)", drawn over itself.
void Progress(std::ostream& err, int done, int total) {
  constexpr int Width = 40;
  int filled = done * Width / total;
  std::string bar(filled, '#');
  bar.append(Width - filled, ' ');
  err << fmt::format("\r[{}] {:3} %  ({}/{})", bar, done * 100 / total, done, total) << std::flush;
}

struct Context {
  std::ostream& out;
  std::ostream& err;     // the messages, filtered on their way out
  std::ostream& rawErr;  // the progress bar
  Terminal terminal;
  std::string text;
  bool rawOutput = false;  // the JSON document: UTF-8 as it is
};

const char* const SourceText =
    "Swiss Ephemeris (JPL DE431) : Soleil, Lune, planètes ; ERFA : échelles de temps, "
    "précession-nutation, temps sidéral, étoiles";

// The pages asked for, as values.
struct PagesOptions {
  std::chrono::year_month_day first;
  int days = 3;
  double dut1 = 0;
  bool json = false;
  std::string pdf;  // the PDF's path as the file system knows it; empty for none
};

// The options read, and checked against each other; false after a message.
bool OptionsOf(Context& c, const cli::Parsed& p, PagesOptions& o) {
  o.first = p.Get("--date", cli::TodayUtcDate());
  if (static_cast<int>(o.first.year()) < FirstYear || static_cast<int>(o.first.year()) > LastYear) {
    c.err << "almanac : la date d'aujourd'hui est hors de 1900-2199 : donnez --date\n";
    return false;
  }
  o.days = p.Get("--days", 3);
  o.dut1 = p.Get("--dut1", 0.0);
  using std::chrono::sys_days;
  if (sys_days(o.first) + std::chrono::days(o.days - 1) >
      sys_days(std::chrono::year(LastYear) / 12 / 31)) {
    c.err << "almanac : les jours demandés vont au-delà du 31 décembre 2199\n";
    return false;
  }
  o.json = p.Has("--json");
  if (p.Has("--pdf")) {
    o.pdf = storage::ResolveGivenPath(p.Value("--pdf"));
    if (const auto plausible = PdfPathPlausible(o.pdf); !plausible) {
      c.err << "almanac : " << plausible.Error().text << "\n";
      return false;
    }
  }
  return true;
}

int Pages(Context& c, const cli::Parsed& p) {
  PagesOptions o;
  if (!OptionsOf(c, p, o)) return ExitBad;
  const auto table = stars::ParseReference(stars::BuiltInReferenceText());
  if (!table) {
    c.err << "almanac : table de référence intégrée : " << table.Error().text << "\n";
    return ExitBad;
  }
  const std::vector<const stars::ReferenceStar*> dailyStars = DailyStars(*table);
  Source source{SourceText};

  PdfPages pdf;
  if (!o.pdf.empty()) {
    if (const auto opened = pdf.Open(source); !opened) {
      c.err << "almanac : " << opened.Error().text << "\n";
      return ExitBad;
    }
  }
  // Each day computed, then drawn on the printed pages or written as text
  // as it is made, or kept for the document, which is made whole.
  const bool progress = !o.pdf.empty() && c.terminal.errIsTerminal;
  std::vector<Day> days;
  std::string text;
  for (int i = 0; i < o.days; ++i) {
    int y, m, d;
    units::DateParts(std::chrono::sys_days(o.first) + std::chrono::days(i), y, m, d);
    Day day = DayOf(y, m, d, o.dut1, dailyStars);
    if (!o.pdf.empty()) pdf.Add(day);
    if (o.json)
      days.push_back(std::move(day));
    else if (o.pdf.empty())
      AddPageText(text, day, c.terminal.utf8);
    if (progress) Progress(c.rawErr, i + 1, o.days);
  }
  if (progress) c.rawErr << "\r" << std::string(62, ' ') << "\r" << std::flush;
  if (!o.pdf.empty()) {
    const auto bytes = pdf.Finish();
    if (!bytes) {
      c.err << "almanac : " << bytes.Error().text << "\n";
      return ExitBad;
    }
    int written = storage::ReplaceWholeFile(o.pdf, *bytes).Code();
    if (written != 0) {
      c.err << "almanac : impossible d'écrire " << o.pdf
            << (written == console::ErrPathNotFound ? " : répertoire introuvable"
                : written == storage::ErrFileInUse  ? " : fichier en cours d'utilisation"
                                                    : " : accès refusé ou écriture impossible")
            << "\n";
      return ExitBad;
    }
  }
  if (o.json) {
    c.text =
        DaysJson(days, source).dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    c.rawOutput = true;
  } else {
    c.text = std::move(text);
  }
  return ExitOk;
}

cli::Program MakeProgram(Context& c) {
  cli::Program p;
  p.name = "almanac";
  p.usage = "almanac [--date D] [--days N] [--dut1 S] [--json] [--pdf F]";
  p.description = "Les pages quotidiennes d'un almanach nautique.";
  p.footer =
      "Les angles sont en degrés et minutes, les heures des phénomènes en temps moyen\n"
      "local sur le méridien de Greenwich. Dès 1972 les heures sont en UTC ;\n"
      "avant 1972, en TU.\n"
      "Codes de sortie : 0 terminé, 2 mauvais usage ou mauvaise entrée, ou PDF\n"
      "impossible à écrire (rien n'est écrit sur la sortie).\n";
  cli::Command pages;
  pages.what =
      "Les pages quotidiennes d'un almanach nautique, de 1900 à 2199 : heure par\n"
      "heure l'AHso du point vernal, l'AHvo et la déclinaison du Soleil, de la Lune\n"
      "et des planètes (avec v, d et la parallaxe horizontale de la Lune) ; pour le\n"
      "jour, les demi-diamètres, l'équation du temps, les passages au méridien,\n"
      "l'âge et la phase de la Lune, les magnitudes des planètes, l'AHs et la\n"
      "déclinaison des 57 étoiles et de la Polaire ; les crépuscules, lever et\n"
      "coucher du Soleil et de la Lune aux latitudes de N 72° à S 60°.";
  pages.options = {
      {"--date", "D", "premier jour, AAAA-MM-JJ (de 1900 à 2199) ; par défaut\naujourd'hui (TU)",
       cli::CheckDate},
      {"--days", "N", "nombre de jours, de 1 à 366 (par défaut 3)", CheckDays},
      {"--dut1", "S", "UT1 - UTC en secondes (par défaut 0)", CheckDut1},
      {"--json", "", "un document JSON au lieu du texte", nullptr},
      {"--pdf", "F", "les pages imprimables (A4, deux pages par jour) dans le\nfichier PDF F",
       CheckPdf},
  };
  pages.handler = [&c](const cli::Parsed& parsed) { return Pages(c, parsed); };
  p.reads = {{"--date", cli::ReadDate()}, {"--days", ReadDays}, {"--dut1", ReadDut1}};
  p.commands = {pages};
  return p;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const Terminal& terminal) {
  // The whole text is made before any of it is written: a refusal leaves
  // standard output empty. The messages pass through one filter, so that no
  // user text (a file name, an option's value) reaches the terminal raw.
  std::ostringstream errText;
  Context c{out, errText, err, terminal, {}, false};
  cli::Program program = MakeProgram(c);
  std::string help;
  cli::Streams streams{[&](const std::string& s) { help += s; },
                       [&](const std::string& s) { errText << s; }};
  int code = cli::Run(program, args, streams);
  err << console::Shown(errText.str(), terminal.utf8);
  if (code != ExitOk) return code;
  if (!help.empty()) out << console::Shown(help, terminal.utf8);
  out << (c.rawOutput ? c.text : console::Shown(c.text, terminal.utf8));
  return code;
}

}  // namespace almanac
