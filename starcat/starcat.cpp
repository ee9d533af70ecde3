#include "starcat/starcat.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <sstream>

#include "console/console.h"
#include "console/cp850.h"
#include "console/files.h"
#include "formats/formats.h"
#include "starcat/chart.h"
#include "starcat/csv.h"
#include "stars/analysis.h"
#include "stars/astro.h"
#include "stars/names.h"
#include "stars/reference.h"

namespace starcat {

using namespace ::stars;

namespace {

// ---------------------------------------------------------------------------
// Text out.

// UTF-8 to the ASCII of a terminal that is not UTF-8: the degree and minute
// signs as "d" and "'", guillemets as '"', Latin letters without accents,
// anything else "?".
std::string Ascii(std::string_view s) {
  std::string out;
  console::ForEachUtf8(s, [&](char32_t c, std::string_view) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == U'\u00b0') {
      out += 'd';
    } else if (c == U'\u2032' || c == U'\u2019') {
      out += '\'';
    } else if (c == U'\u00ab' || c == U'\u00bb') {
      out += '"';
    } else if (c >= 0xC0 && c <= 0xFF) {
      // Fold gives the lower-case letter; keep the case.
      std::string one;
      console::AppendUtf8(one, c);
      std::string f = FoldName(one);
      if (f.size() == 1 && f[0] >= 'a' && f[0] <= 'z')
        out += c < 0xE0 ? static_cast<char>(f[0] - 32) : f[0];
      else
        out += '?';
    } else {
      out += '?';
    }
  });
  return out;
}

void Print(Output& io, std::ostream& to, const std::string& utf8) {
  if (io.utf8)
    to << utf8;
  else
    to << Ascii(utf8);
}
void Say(Output& io, const std::string& line) { Print(io, io.out, line + "\n"); }
void Complain(Output& io, const std::string& message) {
  Print(io, io.err, "starcat : " + message + "\n");
}

std::string Fixed(double x, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  return buf;
}
std::string Signed(double x, int decimals, int width = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%+*.*f", width, decimals, x);
  return buf;
}

// Tenths of a minute of arc, rounded.
long long Tenths(double degrees) { return std::llround(std::fabs(degrees) * 600.0); }

// "258°25.9′": degrees in [0, 360) and minutes to 0.1′, degrees right-aligned.
std::string ShaText(double sha) {
  if (!std::isfinite(sha) || std::fabs(sha) > 1e9) return "   ?";
  long long t = Tenths(sha);
  std::string sign = sha < 0 && t > 0 ? "-" : "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%3lld°%02lld.%lld′", t / 600, (t % 600) / 10, t % 10);
  return sign + buf;
}

// "S 16°45.0′".
std::string DecText(double dec) {
  if (!std::isfinite(dec) || std::fabs(dec) > 1e9) return "?";
  long long t = Tenths(dec);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%c %2lld°%02lld.%lld′", dec < 0 && t > 0 ? 'S' : 'N', t / 600,
                (t % 600) / 10, t % 10);
  return buf;
}

// The name as the screen shows it, padded to 16 columns.
std::string NameColumn(const formats::StarRecord& r) {
  std::string text = formats::CountedText(r.Name, 16);
  std::string shown = console::GlyphsToUtf8(text);
  return shown + std::string(16 - text.size(), ' ');
}

std::string NumberColumn(std::size_t n, std::size_t count) {
  std::string s = std::to_string(n);
  std::size_t width = std::to_string(count > 0 ? count - 1 : 0).size();
  return s + std::string(width - s.size(), ' ');
}

// ---------------------------------------------------------------------------
// The command line.

const char* const PlaceWords[] = {"mean", "true", "apparent"};
const char* const PlaceNames[] = {"position moyenne", "position vraie", "position apparente"};

struct Command {
  const char* name;
  const char* usage;
  const char* what;
  std::vector<std::string> options;  // those taking a value
  int minArgs, maxArgs;
  // Options without a value: every command may wait for the catalogue; those
  // that write it may accept an in-place rewrite without a journal.
  std::vector<std::string> flags = {"--wait"};
};

const Command Commands[] = {
    {"list",
     "starcat list [--date D] [--place P] [--reference F] [CATALOGUE]",
     "Liste le catalogue comme la page des étoiles des éphémérides : SHA et Dec\n"
     "en degrés et minutes, variations annuelles en minutes par an. Sans --date,\n"
     "les valeurs enregistrées ; avec --date, la position de cette date pour\n"
     "chaque étoile reconnue.",
     {"--date", "--place", "--reference"},
     0,
     1},
    {"update",
     "starcat update [--date D] [--place P] [--reference F] [CATALOGUE]",
     "Amène chaque étoile reconnue à la date : Dec1 et Sha1 reçoivent sa position,\n"
     "Dec2 et Sha2 sa variation annuelle. Le nom et les enregistrements non\n"
     "reconnus ne changent pas.",
     {"--date", "--place", "--reference"},
     0,
     1,
     {"--wait", "--in-place"}},
    {"check",
     "starcat check [--tolerance M] [--reference F] [CATALOGUE]",
     "Cherche les enregistrements suspects et leur cause probable ; n'écrit rien.\n"
     "Code de sortie 0 si rien n'est suspect, 1 sinon.",
     {"--tolerance", "--reference"},
     0,
     1},
    {"export",
     "starcat export [CATALOGUE]",
     "Écrit le catalogue en CSV (RFC 4180, UTF-8) sur la sortie standard.",
     {},
     0,
     1},
    {"import",
     "starcat import FICHIER.csv [CATALOGUE]",
     "Remplace le catalogue par le contenu d'un fichier CSV de la forme d'export.",
     {},
     1,
     2,
     {"--wait", "--in-place"}},
    {"chart",
     "starcat chart [--date D] [--svg CARTE.svg] [--chart] [CATALOGUE]",
     "Dessine le catalogue sur une carte SHA/Dec : en SVG dans le fichier de --svg,\n"
     "en texte sur la sortie standard avec --chart ou sans --svg. Avec --date, un\n"
     "trait va de la position enregistrée de chaque étoile reconnue à sa position\n"
     "de cette date ; ceux qui dépassent la tolérance sont en rouge.",
     {"--date", "--place", "--reference", "--tolerance", "--svg"},
     0,
     1,
     {"--wait", "--chart"}},
};

// Lines of at most 78 columns.
const char OptionsHelp[] =
    "Options :\n"
    "  --date D       date AAAA-MM-JJ, en TU (de 1900 à 2199) ; par défaut\n"
    "                 aujourd'hui\n"
    "  --place P      mean (position moyenne), true (vraie) ou apparent\n"
    "                 (apparente, par défaut)\n"
    "  --reference F  table des étoiles de référence à lire au lieu de celle\n"
    "                 du programme\n"
    "  --tolerance M  écart admis en minutes d'arc (par défaut 1) ; sur les\n"
    "                 variations annuelles, le dixième par an\n"
    "  --svg F        la carte en SVG dans le fichier F\n"
    "  --chart        la carte en texte sur la sortie standard (80 x 24)\n"
    "  --wait         attendre que le programme qui utilise le catalogue le\n"
    "                 libère, au lieu de s'arrêter\n"
    "  --in-place     réécrire le catalogue sur place sans journal là où aucun\n"
    "                 journal ne peut être créé à côté de lui ; un arrêt en\n"
    "                 cours d'écriture peut alors le laisser en partie ancien\n"
    "  --help         cette aide\n";

const char CatalogueHelp[] =
    "CATALOGUE : le fichier du catalogue d'étoiles ; par défaut STARS.SXT du\n"
    "répertoire courant, quelle que soit la casse de son nom.\n"
    "Codes de sortie : 0 terminé, 1 enregistrements suspects (check), 2 mauvais\n"
    "usage ou mauvaise entrée, ou catalogue utilisé par un autre programme (rien\n"
    "n'est écrit), 100 lecture impossible, 101 écriture impossible (disque plein,\n"
    "taille limitée par ulimit -f, erreur d'entrée-sortie ; l'ancien catalogue\n"
    "reste), 205 et 207 nombre hors des formats dans un calcul.\n";

std::string MainHelp() {
  std::string s =
      "Utilisation : starcat COMMANDE [OPTIONS] [CATALOGUE]\n"
      "Le catalogue d'étoiles de la suite ramené à une date, contrôlé, listé comme\n"
      "dans les éphémérides, échangé en CSV.\n\nCommandes :\n";
  for (const Command& c : Commands) s += "  " + std::string(c.usage) + "\n";
  s += "\n";
  s += OptionsHelp;
  s += "\n";
  s += CatalogueHelp;
  s += "« starcat COMMANDE --help » décrit une commande.\n";
  return s;
}

std::string CommandHelp(const Command& c) {
  std::string s = "Utilisation : " + std::string(c.usage) + "\n" + c.what + "\n";
  if (!c.options.empty() || !c.flags.empty()) {
    s += "\nOptions :\n";
    std::istringstream lines(OptionsHelp);
    std::string line;
    bool keep = false;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      if (line.rfind("  --", 0) == 0) {
        std::string name = line.substr(2, line.find(' ', 2) - 2);
        keep = name == "--help";
        for (const std::string& o : c.options) keep = keep || o == name;
        for (const std::string& o : c.flags) keep = keep || o == name;
      }
      if (keep) s += line + "\n";
    }
  }
  s += "\n";
  s += CatalogueHelp;
  return s;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool ParseDate(const std::string& s, int& y, int& m, int& d) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  y = std::stoi(s.substr(0, 4));
  m = std::stoi(s.substr(5, 2));
  d = std::stoi(s.substr(8, 2));
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1900 || y > 2199 || m < 1 || m > 12 || d < 1) return false;
  return d <= days[m - 1] + (m == 2 && LeapYear(y));
}

bool ParseTolerance(const std::string& s, double& t) {
  if (s.empty()) return false;
  char* end = nullptr;
  t = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(t) && t > 0 && t <= 600;
}

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  return buf;
}

// ---------------------------------------------------------------------------
// Files.

// The file system's name for a name given on the command line (UTF-8), found
// whatever its case as the suite finds its files.
std::string Resolve(const std::string& given) {
  std::string cp850;
  if (!console::Utf8ToCp850(given, cp850)) return given;
  return console::ResolvePath(cp850);
}

// A regular file that exists and may be read; otherwise false with the
// message given.
bool Readable(Output& io, const std::string& path, const std::string& what) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    Complain(io, what + " introuvable : " + path);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    Complain(io, what + " " + path + " : ce n'est pas un fichier ordinaire");
    return false;
  }
  if (access(path.c_str(), R_OK) != 0) {
    Complain(io, what + " " + path + " : lecture refusée");
    return false;
  }
  return true;
}

// The cause of a failed read or write, as a user reads it.
std::string CauseText(int err) {
  switch (err) {
    case ENOSPC:
      return "disque plein";
    case EDQUOT:
      return "quota de disque dépassé";
    case EFBIG:
      return "fichier trop grand (taille limitée, ulimit -f)";
    case EIO:
      return "erreur d'entrée-sortie";
    case EROFS:
      return "système de fichiers en lecture seule";
    case EACCES:
    case EPERM:
      return "accès refusé";
    default:
      return err ? std::strerror(err) : "erreur d'entrée-sortie";
  }
}

std::string InUseText(const std::string& path) {
  return path +
         " : fichier utilisé par un autre programme ; rien n'est modifié (--wait pour "
         "attendre qu'il le libère)";
}

}  // namespace

int ExitOfFileError(Output& io, const std::string& path, int code) {
  switch (code) {
    case 0:
      return ExitOk;
    case console::ErrFileInUse:
      Complain(io, InUseText(path));
      return ExitBad;
    case console::ErrNoJournal:
      Complain(io, "impossible de réécrire " + path +
                       " sans risque : aucun journal ne peut être créé à côté de lui ; rien "
                       "n'est modifié (--in-place pour accepter qu'un arrêt en cours "
                       "d'écriture le laisse en partie ancien)");
      return ExitBad;
    case console::ErrDiskRead:
      Complain(io,
               "lecture de " + path + " impossible : " + CauseText(console::LastFailureCause()));
      return ExitRead;
    case console::ErrDiskWrite:
      Complain(io, "écriture de " + path + " impossible : " +
                       CauseText(console::LastFailureCause()) + " ; l'ancien contenu reste");
      return ExitWrite;
    case console::ErrPathNotFound:
      Complain(io, "impossible d'écrire " + path + " : répertoire introuvable");
      return ExitBad;
    default:
      Complain(io, path + " n'est pas accessible");
      return ExitBad;
  }
}

namespace {

int Replace(Output& io, const std::string& path, const std::string& bytes, console::FileLock& lock,
            bool inPlace) {
  console::ReplaceOptions options;
  options.lock = &lock;
  options.unjournaled = inPlace ? console::Unjournaled::Risk : console::Unjournaled::Refuse;
  return ExitOfFileError(io, path, console::ReplaceWholeFile(path, bytes, options));
}

// ---------------------------------------------------------------------------
// The run.

struct Job {
  const Command* command = nullptr;
  std::map<std::string, std::string> options;
  std::vector<std::string> args;
  std::string catalogueGiven;
  std::string cataloguePath;
  Catalogue catalogue;
  std::vector<ReferenceStar> stars;
  Place place = Place::Apparent;
  std::string date;
  bool dated = false;
  TtDate tt;
  double tolerance = 1.0;
  // The catalogue's lock: exclusive for the commands that rewrite it.
  console::FileLock lock;
  bool wait = false;
  bool inPlace = false;
};

bool LoadReference(Output& io, Job& job) {
  std::string text;
  std::string name = "table de référence intégrée";
  auto it = job.options.find("--reference");
  if (it != job.options.end()) {
    std::string path = Resolve(it->second);
    if (!Readable(io, path, "table de référence")) return false;
    if (ExitOfFileError(io, path, console::ReadWholeFile(path, text)) != ExitOk) return false;
    name = path;
  } else {
    text = std::string(BuiltInReferenceText());
  }
  std::string error;
  if (!ParseReference(text, job.stars, error)) {
    Complain(io, name + ", " + error);
    return false;
  }
  return true;
}

// Reads the catalogue under its lock, exclusive when it is to be rewritten.
// 0, or the exit code after a message.
int LoadCatalogue(Output& io, Job& job, bool rewrite) {
  job.cataloguePath = Resolve(job.catalogueGiven.empty() ? "STARS.SXT" : job.catalogueGiven);
  if (!Readable(io, job.cataloguePath, "catalogue")) return ExitBad;
  std::string bytes;
  if (rewrite && access(job.cataloguePath.c_str(), W_OK) != 0) {
    Complain(io, "impossible d'écrire " + job.cataloguePath + " : accès refusé");
    return ExitBad;
  }
  int code = job.lock.Acquire(job.cataloguePath, rewrite, job.wait);
  if (code == 0) code = console::ReadWholeFile(job.cataloguePath, bytes);
  if (code != 0) return ExitOfFileError(io, job.cataloguePath, code);
  job.catalogue = CatalogueOfBytes(bytes);
  return ExitOk;
}

std::string PartialNote(const Job& job) {
  return "le catalogue se termine par un enregistrement incomplet (" +
         std::to_string(job.catalogue.trailingBytes) + " octets après l'enregistrement " +
         std::to_string(job.catalogue.records.size()) + ")";
}

bool RefusePartial(Output& io, const Job& job) {
  if (job.catalogue.trailingBytes == 0) return false;
  Complain(io, job.cataloguePath + " : " + PartialNote(job) + " ; " + job.command->name +
                   " refusé pour ne pas perdre ces octets");
  return true;
}

std::string EpochLine(const Analysis& a) {
  if (!a.epochKnown) return "# Époque estimée du catalogue : inconnue (aucune étoile reconnue)";
  return "# Époque estimée du catalogue : " + Fixed(a.epoch, 1) + " (d'après " +
         std::to_string(a.epochStars) + (a.epochStars > 1 ? " étoiles)" : " étoile)");
}

std::string CatalogueLine(const Job& job) {
  std::size_t n = job.catalogue.records.size();
  return "# Catalogue : " + job.cataloguePath + " (" + std::to_string(n) +
         (n > 1 ? " enregistrements)" : " enregistrement)");
}

std::string DateLine(const Job& job) {
  return "# Date : " + job.date + " à 0 h TU, " + PlaceNames[static_cast<int>(job.place)];
}

int List(Output& io, Job& job) {
  const auto& records = job.catalogue.records;
  Analysis a = Analyse(records, job.stars);
  Say(io, CatalogueLine(job));
  Say(io, job.dated ? DateLine(job) : "# Valeurs enregistrées");
  if (job.dated) Say(io, "# « (enregistrées) » : sans étoile de référence, valeurs enregistrées");
  Say(io, EpochLine(a));
  if (job.catalogue.trailingBytes) Say(io, "# Attention : " + PartialNote(job));
  Say(io, "# numéro, nom, SHA, Dec, variations annuelles de SHA et de Dec (′ par an)");
  std::optional<PlaceAndRateFrame> frame;
  if (job.dated) frame.emplace(job.place, job.tt);
  std::map<int, PlaceAndRate> cache;
  for (std::size_t i = 0; i < records.size(); ++i) {
    RecordValues v = ValuesOf(records[i]);
    bool stored = true;
    if (frame && a.matches[i].kind != MatchKind::None) {
      int s = a.matches[i].star;
      auto it = cache.find(s);
      if (it == cache.end()) it = cache.emplace(s, frame->Of(job.stars[s])).first;
      v = {it->second.dec, it->second.sha, it->second.decRate, it->second.shaRate};
      stored = false;
    }
    std::string line = NumberColumn(i, records.size()) + "  " + NameColumn(records[i]) + "  " +
                       ShaText(v.sha1) + "  " + DecText(v.dec1) + "  " + Signed(v.sha2 * 60, 2, 6) +
                       "  " + Signed(v.dec2 * 60, 2, 5);
    if (job.dated && stored) line += "  (enregistrées)";
    Say(io, line);
  }
  return ExitOk;
}

std::string LeftAloneReason(const formats::StarRecord& r) {
  return IsAllZero(r) ? "enregistrement tout à zéro" : "aucune étoile de référence";
}

int Update(Output& io, Job& job) {
  if (RefusePartial(io, job)) return ExitBad;
  auto records = job.catalogue.records;
  Analysis a = Analyse(records, job.stars);
  PlaceAndRateFrame frame(job.place, job.tt);
  std::map<int, PlaceAndRate> cache;
  std::string report;
  std::string left;
  int moved = 0, untouched = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    formats::StarRecord& r = records[i];
    std::string head = NumberColumn(i, records.size()) + "  " + NameColumn(r);
    if (a.matches[i].kind == MatchKind::None) {
      left += "# " + head + "  laissé tel quel : " + LeftAloneReason(r) + "\n";
      ++untouched;
      continue;
    }
    int s = a.matches[i].star;
    auto it = cache.find(s);
    if (it == cache.end()) it = cache.emplace(s, frame.Of(job.stars[s])).first;
    const PlaceAndRate& p = it->second;
    RecordValues old = ValuesOf(r);
    double dist = Separation(360.0 - old.sha1, old.dec1, 360.0 - p.sha, p.dec) * 60.0;
    r.Dec1 = formats::DoubleToReal6(p.dec);
    r.Sha1 = formats::DoubleToReal6(p.sha);
    r.Dec2 = formats::DoubleToReal6(p.decRate);
    r.Sha2 = formats::DoubleToReal6(p.shaRate);
    report += head + "  déplacé de " + Fixed(dist, 2) + "′" +
              (a.matches[i].kind == MatchKind::Position
                   ? " (reconnu par sa position : " + job.stars[s].name + ")"
                   : "") +
              "\n";
    ++moved;
  }
  std::string bytes = BytesOfCatalogue(records);
  if (bytes != BytesOfCatalogue(job.catalogue.records))
    if (int code = Replace(io, job.cataloguePath, bytes, job.lock, job.inPlace); code != ExitOk)
      return code;
  Say(io, CatalogueLine(job));
  Say(io, DateLine(job));
  Print(io, io.out, report);
  Print(io, io.out, left);
  Say(io, "# " + std::to_string(moved) + " mis à jour, " + std::to_string(untouched) +
              " laissés tels quels");
  return ExitOk;
}

// Degrees and minutes typed as decimal degrees: 16.306 for 16°30.6′.
std::optional<double> FromDegreesMinutes(double x) {
  double a = std::fabs(x);
  if (a > 1e6) return std::nullopt;
  double whole = std::floor(a);
  double minutes = (a - whole) * 100.0;
  if (minutes >= 60.0) return std::nullopt;
  return std::copysign(whole + minutes / 60.0, x);
}

int Check(Output& io, Job& job) {
  const auto& records = job.catalogue.records;
  Analysis a = Analyse(records, job.stars);
  Say(io, CatalogueLine(job));
  Say(io, EpochLine(a));
  Say(io, "# Tolérance : " + Fixed(job.tolerance, 2) + "′ sur la position, " +
              Fixed(job.tolerance / 10, 3) + "′ par an sur les variations annuelles");
  int suspects = 0;
  if (job.catalogue.trailingBytes) {
    Say(io, "# Suspect : " + PartialNote(job));
    ++suspects;
  }
  // Places and their changes at the catalogue's epoch: a catalogue may hold
  // mean, true or apparent places, and each record is held against the
  // nearest of the three.
  auto epochOf = [&](Place p) {
    return p == Place::Mean ? a.epoch : RefineEpoch(records, a.matches, job.stars, p, a.epoch);
  };
  const PlaceAndRateFrame frames[3] = {{Place::Mean, TtOfEpoch(a.epoch)},
                                       {Place::True, TtOfEpoch(epochOf(Place::True))},
                                       {Place::Apparent, TtOfEpoch(epochOf(Place::Apparent))}};
  std::map<int, std::array<PlaceAndRate, 3>> cache;
  const double tol = job.tolerance;
  const double rateTol = job.tolerance / 10;
  std::string unknown;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const formats::StarRecord& r = records[i];
    std::vector<std::string> causes;
    std::string offset;
    if (IsAllZero(r)) {
      causes.push_back("enregistrement tout à zéro");
    } else if (a.matches[i].kind != MatchKind::None) {
      int s = a.matches[i].star;
      auto it = cache.find(s);
      if (it == cache.end())
        it = cache
                 .emplace(s, std::array<PlaceAndRate, 3>{frames[0].Of(job.stars[s]),
                                                         frames[1].Of(job.stars[s]),
                                                         frames[2].Of(job.stars[s])})
                 .first;
      const std::array<PlaceAndRate, 3>& places = it->second;
      RecordValues v = ValuesOf(r);
      // Minutes of arc to the nearest of the three places.
      auto off = [&](double dec, double sha) {
        double best = HUGE_VAL;
        for (const PlaceAndRate& p : places)
          best = std::min(best, Separation(360.0 - sha, dec, 360.0 - p.sha, p.dec) * 60.0);
        return best;
      };
      double d = off(v.dec1, v.sha1);
      if (d > tol) {
        offset = "écart " + Fixed(d, 2) + "′";
        std::vector<std::pair<std::string, std::optional<std::pair<double, double>>>> tries;
        tries.push_back({"signe de la déclinaison inversé", std::pair{-v.dec1, v.sha1}});
        auto dmDec = FromDegreesMinutes(v.dec1), dmSha = FromDegreesMinutes(v.sha1);
        if (dmDec)
          tries.push_back({"Dec en degrés et minutes tapée comme des degrés décimaux",
                           std::pair{*dmDec, v.sha1}});
        if (dmSha)
          tries.push_back({"SHA en degrés et minutes tapé comme des degrés décimaux",
                           std::pair{v.dec1, *dmSha}});
        if (dmDec && dmSha)
          tries.push_back({"Dec et SHA en degrés et minutes tapés comme des degrés décimaux",
                           std::pair{*dmDec, *dmSha}});
        tries.push_back({"ascension droite (en degrés) tapée à la place du SHA",
                         std::pair{v.dec1, 360.0 - v.sha1}});
        if (v.sha1 >= 0 && v.sha1 < 24)
          tries.push_back({"ascension droite (en heures) tapée à la place du SHA",
                           std::pair{v.dec1, 360.0 - 15.0 * v.sha1}});
        for (const auto& [cause, values] : tries)
          if (values && off(values->first, values->second) <= tol) {
            causes.push_back(cause);
            break;
          }
      }
      // Annual changes on the sky (the SHA's scaled by cos Dec), against the
      // place whose changes come nearest.
      auto misfit = [&](const PlaceAndRate& p, double dec2, double sha2) {
        double cosDec = std::cos(p.dec * M_PI / 180.0);
        return std::max(std::fabs(dec2 - p.decRate), std::fabs(sha2 - p.shaRate) * cosDec) * 60;
      };
      const PlaceAndRate* nearest = &places[0];
      for (const PlaceAndRate& p : places)
        if (misfit(p, v.dec2, v.sha2) < misfit(*nearest, v.dec2, v.sha2)) nearest = &p;
      const PlaceAndRate& p = *nearest;
      double cosDec = std::cos(p.dec * M_PI / 180.0);
      struct Rate {
        const char* name;
        double stored, expected, scale;
      } rates[] = {{"Dec", v.dec2, p.decRate, 1.0}, {"SHA", v.sha2, p.shaRate, cosDec}};
      for (const Rate& q : rates) {
        if (std::fabs(q.stored - q.expected) * q.scale * 60 <= rateTol) continue;
        bool reversed = std::fabs(q.stored + q.expected) * q.scale * 60 <= rateTol;
        causes.push_back(std::string("variation annuelle de ") + q.name + " " +
                         (reversed ? "de signe inversé" : "de grandeur fausse") + " (" +
                         Signed(q.stored * 60, 2) + "′ par an au lieu de " +
                         Signed(q.expected * 60, 2) + "′)");
        if (offset.empty()) offset = "écart " + Fixed(d, 2) + "′";
      }
    } else {
      unknown += (unknown.empty() ? "" : " ; ") + std::to_string(i) + " " +
                 console::GlyphsToUtf8(formats::CountedText(r.Name, 16));
    }
    if (i == 60 && !(r.Name[1] == 'S' && r.Name[16] == ' '))
      causes.push_back(
          "le démarrage de la suite refuse ce catalogue : le nom de l'enregistrement 60 doit "
          "commencer par « S » et avoir un blanc en 16e position");
    if (offset.empty() && causes.empty()) continue;
    ++suspects;
    std::string line = NumberColumn(i, records.size()) + "  " + NameColumn(r);
    if (!offset.empty()) line += "  " + offset;
    for (std::size_t k = 0; k < causes.size(); ++k) line += (k == 0 ? " : " : " ; ") + causes[k];
    Say(io, line);
  }
  if (records.size() <= 60) {
    Say(io, "# Suspect : pas d'enregistrement 60, le démarrage de la suite refusera ce catalogue");
    ++suspects;
  }
  if (!unknown.empty()) Say(io, "# Sans étoile de référence : " + unknown);
  Say(io, "# " + std::to_string(suspects) + (suspects > 1 ? " suspects" : " suspect"));
  return suspects ? ExitSuspect : ExitOk;
}

int Chart(Output& io, Job& job) {
  pictures::ChartInput in =
      ChartOf(job.cataloguePath, job.catalogue.records, job.stars,
              job.dated ? job.date.c_str() : nullptr, job.tt, job.place, job.tolerance);
  auto svg = job.options.find("--svg");
  if (svg != job.options.end()) {
    // A picture of a few kilobytes: where it cannot be replaced by a new
    // file, it is written in one write.
    console::ReplaceOptions options;
    options.wait = job.wait;
    options.unjournaled = console::Unjournaled::OneWrite;
    std::string path = Resolve(svg->second);
    if (int code = ExitOfFileError(
            io, path, console::ReplaceWholeFile(path, pictures::StarChartSvg(in), options));
        code != ExitOk)
      return code;
  }
  if (svg == job.options.end() || job.options.count("--chart"))
    io.out << pictures::StarChartChart(in).Render(io.utf8, io.colour);
  return ExitOk;
}

int Export(Output& io, Job& job) {
  if (job.catalogue.trailingBytes)
    Complain(io, "attention : " + job.cataloguePath + " : " + PartialNote(job) +
                     " ; ces octets ne sont pas exportés");
  io.out << ExportCsv(job.catalogue.records);
  return ExitOk;
}

int Import(Output& io, Job& job) {
  std::string csvPath = Resolve(job.args[0]);
  if (!Readable(io, csvPath, "fichier CSV")) return ExitBad;
  if (int code = LoadCatalogue(io, job, true); code != ExitOk) return code;
  if (RefusePartial(io, job)) return ExitBad;
  std::string text;
  if (int code = ExitOfFileError(io, csvPath, console::ReadWholeFile(csvPath, text));
      code != ExitOk)
    return code;
  std::vector<formats::StarRecord> records;
  CsvError error;
  if (!ImportCsv(text, records, error)) {
    // The CSV module's message begins with the line and the column.
    Complain(io, csvPath + ", " + error.message);
    return ExitBad;
  }
  if (int code = Replace(io, job.cataloguePath, BytesOfCatalogue(records), job.lock, job.inPlace);
      code != ExitOk)
    return code;
  Say(io, "# " + job.cataloguePath + " : " + std::to_string(records.size()) +
              " enregistrements importés de " + csvPath);
  return ExitOk;
}

bool Usage(Output& io, const std::string& message, const Command* c) {
  Complain(io, message);
  Print(io, io.err,
        std::string("Utilisation : ") + (c ? c->usage : "starcat COMMANDE [OPTIONS] [CATALOGUE]") +
            "\n« starcat " + (c ? std::string(c->name) + " " : "") + "--help » en dit plus.\n");
  return false;
}

// Reads the options and arguments after the command; false after a message.
bool ReadCommandLine(Output& io, const std::vector<std::string>& args, Job& job, bool& help) {
  const Command& c = *job.command;
  bool optionsEnd = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnd && a == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && (a == "--help" || a == "-h")) {
      help = true;
      return true;
    } else if (!optionsEnd && a.size() > 1 && a[0] == '-') {
      std::string name = a.substr(0, a.find('='));
      bool flag = false;
      for (const std::string& f : c.flags) flag = flag || f == name;
      if (flag && name == a) {
        if (name == "--chart")
          job.options[name] = "";
        else
          (name == "--wait" ? job.wait : job.inPlace) = true;
        continue;
      }
      bool known = false;
      for (const std::string& o : c.options) known = known || o == name;
      if (!known) return Usage(io, "option inconnue pour " + std::string(c.name) + " : " + a, &c);
      if (name.size() < a.size()) {
        job.options[name] = a.substr(name.size() + 1);
      } else if (i + 1 < args.size()) {
        job.options[name] = args[++i];
      } else {
        return Usage(io, "l'option " + name + " demande une valeur", &c);
      }
    } else {
      job.args.push_back(a);
    }
  }
  if (static_cast<int>(job.args.size()) < c.minArgs)
    return Usage(io, "il manque le fichier CSV à importer", &c);
  if (static_cast<int>(job.args.size()) > c.maxArgs)
    return Usage(io, "trop d'arguments : " + job.args.back(), &c);
  if (static_cast<int>(job.args.size()) > c.minArgs) job.catalogueGiven = job.args.back();

  if (auto it = job.options.find("--date"); it != job.options.end()) {
    int y, m, d;
    if (!ParseDate(it->second, y, m, d))
      return Usage(io, "date incorrecte : « " + it->second + " » (AAAA-MM-JJ, de 1900 à 2199)", &c);
    job.dated = true;
    job.date = it->second;
  }
  if (auto it = job.options.find("--place"); it != job.options.end()) {
    bool found = false;
    for (int p = 0; p < 3; ++p)
      if (it->second == PlaceWords[p]) {
        job.place = static_cast<Place>(p);
        found = true;
      }
    if (!found)
      return Usage(io, "position incorrecte : « " + it->second + " » (mean, true ou apparent)", &c);
  }
  if (auto it = job.options.find("--tolerance"); it != job.options.end())
    if (!ParseTolerance(it->second, job.tolerance))
      return Usage(
          io,
          "tolérance incorrecte : « " + it->second + " » (minutes d'arc, plus de 0 et au plus 600)",
          &c);
  return true;
}

}  // namespace

int Run(const std::vector<std::string>& args, Output& io) {
  if (args.size() < 2) {
    Usage(io, "il manque la commande", nullptr);
    return ExitBad;
  }
  if (args[1] == "--help" || args[1] == "-h" || args[1] == "help") {
    Print(io, io.out, MainHelp());
    return ExitOk;
  }
  Job job;
  for (const Command& c : Commands)
    if (args[1] == c.name) job.command = &c;
  if (!job.command) {
    Usage(io, "commande inconnue : " + args[1], nullptr);
    return ExitBad;
  }
  bool help = false;
  if (!ReadCommandLine(io, args, job, help)) return ExitBad;
  if (help) {
    Print(io, io.out, CommandHelp(*job.command));
    return ExitOk;
  }
  const std::string name = job.command->name;
  if (name == "import") return Import(io, job);

  if (name == "list" || name == "update" || name == "check" || name == "chart")
    if (!LoadReference(io, job)) return ExitBad;
  if (name == "update" && !job.dated) {
    job.dated = true;
    job.date = Today();
  }
  if (job.dated) {
    int y, m, d;
    ParseDate(job.date, y, m, d);
    if (!TtOfUtcDate(y, m, d, job.tt)) {
      Usage(io, "date incorrecte : « " + job.date + " »", job.command);
      return ExitBad;
    }
  }
  if (int code = LoadCatalogue(io, job, name == "update"); code != ExitOk) return code;
  if (name == "list") return List(io, job);
  if (name == "update") return Update(io, job);
  if (name == "check") return Check(io, job);
  if (name == "chart") return Chart(io, job);
  return Export(io, job);
}

}  // namespace starcat
