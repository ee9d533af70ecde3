#include "almanac/almanac.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "almanac/day.h"
#include "almanac/pdf.h"
#include "almanac/report.h"
#include "cli/cli.h"
#include "console/console.h"
#include "console/cp850.h"
#include "console/result.h"
#include "console/text.h"
#include "storage/files.h"

namespace almanac {

namespace {

using ephemeris::FirstYear;
using ephemeris::LastYear;
constexpr int MostDays = 366;

// Days from 1970-01-01 of a date of the Gregorian calendar, and back
// (H. Hinnant's algorithms).
long DaysOf(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
void DateOf(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool Digits(const std::string& s, std::size_t from, std::size_t n) {
  if (from + n > s.size()) return false;
  for (std::size_t i = from; i < from + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// YYYY-MM-DD, a real date of 1900-2199.
bool ParseDate(const std::string& s, int& y, int& m, int& d) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !Digits(s, 0, 4) || !Digits(s, 5, 2) ||
      !Digits(s, 8, 2))
    return false;
  y = std::stoi(s.substr(0, 4));
  m = std::stoi(s.substr(5, 2));
  d = std::stoi(s.substr(8, 2));
  if (y < FirstYear || y > LastYear || m < 1 || m > 12 || d < 1) return false;
  int y2, m2, d2;
  DateOf(DaysOf(y, m, d), y2, m2, d2);
  return y2 == y && m2 == m && d2 == d;
}

bool ParseCount(const std::string& s, int& n) {
  if (s.empty() || s.size() > 3 || !Digits(s, 0, s.size())) return false;
  n = std::stoi(s);
  return n >= 1 && n <= MostDays;
}

bool ParseDut1(const std::string& v, double& x) {
  if (v.empty() || v[0] == ' ' || v.find_first_of("xXnNiIpP") != std::string::npos) return false;
  char* end = nullptr;
  x = std::strtod(v.c_str(), &end);
  return end == v.c_str() + v.size() && x >= -1 && x <= 1;
}

std::string CheckDate(const std::string& o, const std::string& v) {
  int y, m, d;
  return ParseDate(v, y, m, d)
             ? ""
             : "date incorrecte pour " + o + " : « " + v + " » (AAAA-MM-JJ, de 1900 à 2199)";
}
std::string CheckDays(const std::string& o, const std::string& v) {
  int n;
  return ParseCount(v, n) ? ""
                          : "nombre de jours incorrect pour " + o + " : « " + v + " » (1 à 366)";
}
std::string CheckDut1(const std::string& o, const std::string& v) {
  double x;
  return ParseDut1(v, x) ? ""
                         : "valeur incorrecte pour " + o + " : « " + v + " » (secondes, de -1 à 1)";
}
std::string CheckPdf(const std::string& o, const std::string& v) {
  return v.empty() ? "il manque le nom du fichier après " + o : "";
}

std::string FileSystemName(const std::string& given) {
  std::string cp850;
  if (!console::Utf8ToCp850(given, cp850)) return given;
  return storage::ResolvePath(cp850);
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
  char tail[48];
  std::snprintf(tail, sizeof tail, "] %3d %%  (%d/%d)", done * 100 / total, done, total);
  err << "\r[" << bar << tail << std::flush;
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

int Pages(Context& c, const cli::Parsed& p) {
  int y, m, d, n = 3;
  double dut1 = 0;
  ParseDate(p.Value("--date", cli::TodayUtc()), y, m, d);
  if (y < FirstYear || y > LastYear) {
    c.err << "almanac : la date d'aujourd'hui est hors de 1900-2199 : donnez --date\n";
    return ExitBad;
  }
  if (p.Has("--days")) ParseCount(p.Value("--days"), n);
  if (p.Has("--dut1")) ParseDut1(p.Value("--dut1"), dut1);
  const long first = DaysOf(y, m, d);
  if (first + n - 1 > DaysOf(LastYear, 12, 31)) {
    c.err << "almanac : les jours demandés vont au-delà du 31 décembre 2199\n";
    return ExitBad;
  }
  std::string pdfPath;
  if (p.Has("--pdf")) {
    pdfPath = FileSystemName(p.Value("--pdf"));
    if (const auto plausible = PdfPathPlausible(pdfPath); !plausible) {
      c.err << "almanac : " << plausible.Error().text << "\n";
      return ExitBad;
    }
  }
  const auto table = stars::ParseReference(stars::BuiltInReferenceText());
  if (!table) {
    c.err << "almanac : table de référence intégrée : " << table.Error().text << "\n";
    return ExitBad;
  }
  const std::vector<const stars::ReferenceStar*> dailyStars = DailyStars(*table);
  Source source{SourceText};

  PdfPages pdf;
  if (!pdfPath.empty()) {
    if (const auto opened = pdf.Open(source); !opened) {
      c.err << "almanac : " << opened.Error().text << "\n";
      return ExitBad;
    }
  }
  const bool progress = !pdfPath.empty() && c.terminal.errIsTerminal;
  const bool json = p.Has("--json");
  std::vector<Day> days;
  std::string text;
  for (int i = 0; i < n; ++i) {
    int yy, mm, dd;
    DateOf(first + i, yy, mm, dd);
    Day day = DayOf(yy, mm, dd, dut1, dailyStars);
    if (!pdfPath.empty()) pdf.Add(day);
    if (json) {
      days.push_back(std::move(day));
    } else if (pdfPath.empty()) {
      if (i > 0) text += "\n" + std::string(79, '=') + "\n\n";
      text += DayText(day, c.terminal.utf8);
    }
    if (progress) Progress(c.rawErr, i + 1, n);
  }
  if (progress) c.rawErr << "\r" << std::string(62, ' ') << "\r" << std::flush;
  if (!pdfPath.empty()) {
    const auto bytes = pdf.Finish();
    if (!bytes) {
      c.err << "almanac : " << bytes.Error().text << "\n";
      return ExitBad;
    }
    int written = storage::ReplaceWholeFile(pdfPath, *bytes);
    if (written != 0) {
      c.err << "almanac : impossible d'écrire " << pdfPath
            << (written == console::ErrPathNotFound ? " : répertoire introuvable"
                : written == storage::ErrFileInUse  ? " : fichier en cours d'utilisation"
                                                    : " : accès refusé ou écriture impossible")
            << "\n";
      return ExitBad;
    }
  }
  if (json) {
    c.text =
        DaysJson(days, source).dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    c.rawOutput = true;
  } else {
    c.text = text;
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
       CheckDate},
      {"--days", "N", "nombre de jours, de 1 à 366 (par défaut 3)", CheckDays},
      {"--dut1", "S", "UT1 - UTC en secondes (par défaut 0)", CheckDut1},
      {"--json", "", "un document JSON au lieu du texte", nullptr},
      {"--pdf", "F", "les pages imprimables (A4, deux pages par jour) dans le\nfichier PDF F",
       CheckPdf},
  };
  pages.handler = [&c](const cli::Parsed& parsed) { return Pages(c, parsed); };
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
