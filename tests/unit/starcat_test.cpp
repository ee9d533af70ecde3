// starcat on fixture catalogues in a temporary directory: the command line,
// the matching of records to reference stars, the causes that check finds,
// what update leaves byte for byte, and the almanac's published places.
#include "starcat/starcat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "starcsv/csv.h"
#include "stars/analysis.h"
#include "stars/reference.h"
#include "support/scratch_dir.h"
#include "support/star_records.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

Bytes Record(const std::string& name, double dec1, double sha1, double dec2 = 0, double sha2 = 0,
             const std::string& tail = "") {
  const sxt_test::Bytes r = sxt_test::StarRecordBytes(name, dec1, sha1, dec2, sha2, tail);
  return Bytes(r.begin(), r.end());
}

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out << b;
}

Bytes Sample() { return ReadFile(fs::path(SXT_BINARY_DIR) / "data" / "STARS.SXT"); }

// One record's number i of a catalogue's bytes, with fields changed.
void SetValue(Bytes& cat, int i, int offset, double v) {
  formats::Real6 r = formats::DoubleToReal6(v).Value();
  std::memcpy(cat.data() + 41 * i + offset, r.data(), 6);
}
constexpr int Dec1 = 17, Sha1 = 23, Dec2 = 29, Sha2 = 35;

struct Result {
  int code;
  std::string out, err;
};

class Starcat : public ::testing::Test {
 protected:
  Result Run(std::vector<std::string> args, bool utf8 = true) {
    args.insert(args.begin(), "starcat");
    std::ostringstream out, err;
    starcat::Output io{out, err, utf8};
    int code = starcat::Run(args, io);
    return {code, out.str(), err.str()};
  }
  // The output line that begins with this record number and two blanks.
  static std::string LineOf(const std::string& out, int record) {
    std::istringstream in(out);
    std::string line, head = std::to_string(record) + " ";
    while (std::getline(in, line))
      if (line.rfind(head, 0) == 0) return line;
    return "";
  }
  std::vector<std::string> Entries() const { return sxt_test::EntriesOf(dir); }

  sxt_test::ScratchDir dir{sxt_test::ScratchDir::Stay};
  fs::path cat = dir / "STARS.SXT";
};

TEST_F(Starcat, BadUsageGivesTwoAndWritesNothing) {
  WriteFile(cat, Sample());
  WriteFile(dir / "bad.txt", "Vega|alp Lyr|279.2|38.78|200|286|130\n");
  const std::string c = cat.string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "il manque la commande"},
      {{"frobnicate", c}, "commande inconnue"},
      {{"list", "--bogus", c}, "option inconnue"},
      {{"export", "--date", "2025-01-01", c}, "option inconnue"},
      {{"check", "--date=2025-01-01", c}, "option inconnue"},
      {{"update", "--date", "2025-02-29", c}, "date incorrecte"},
      {{"update", "--date", "2025-1-01", c}, "date incorrecte"},
      {{"update", "--date", "1899-12-31", c}, "date incorrecte"},
      {{"update", "--date", c}, "date incorrecte"},
      {{"update", "--place", "topocentric", c}, "position incorrecte"},
      {{"list", "--date"}, "demande une valeur"},
      {{"check", "--tolerance", "-1", c}, "tolérance incorrecte"},
      {{"check", "--tolerance", "nan", c}, "tolérance incorrecte"},
      {{"check", "--tolerance", " 1", c}, "tolérance incorrecte"},
      {{"check", "--tolerance", "1 ", c}, "tolérance incorrecte"},
      {{"check", "--tolerance", "0x10", c}, "tolérance incorrecte"},
      {{"check", "--tolerance", "1e1", c}, "tolérance incorrecte"},
      {{"check", "--tolerance", "+1", c}, "tolérance incorrecte"},
      {{"check", "--tolerance", ".5", c}, "tolérance incorrecte"},
      {{"check", "--tolerance", "", c}, "tolérance incorrecte"},
      {{"update", "--place", "Mean", c}, "position incorrecte"},
      {{"update", "--date", " 2025-01-01", c}, "date incorrecte"},
      {{"list", c, c}, "trop d'arguments"},
      {{"import"}, "il manque le fichier CSV"},
      {{"update", (dir / "NOPE.SXT").string()}, "catalogue introuvable"},
      {{"update", dir.Path().string()}, "pas un fichier ordinaire"},
      {{"import", (dir / "none.csv").string(), c}, "fichier CSV introuvable"},
      {{"update", "--reference", (dir / "none.txt").string(), c}, "table de référence introuvable"},
      {{"update", "--reference", (dir / "bad.txt").string(), c}, "ligne 1 : 8, 9 ou 10 champs"},
  };
  const Bytes before = ReadFile(cat);
  for (const Case& k : cases) {
    std::string shown;
    for (const auto& a : k.args) shown += a + " ";
    Result r = Run(k.args);
    EXPECT_EQ(r.code, starcat::ExitBad) << shown;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << shown << "\n" << r.err;
    EXPECT_EQ(ReadFile(cat), before) << shown;
  }
  EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(Starcat, HelpForTheProgramAndEachCommand) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                        {"list", "--help"},
                                        {"update", "--help"},
                                        {"check", "--help"},
                                        {"export", "--help"},
                                        {"import", "--help"},
                                        {"new", "--help"}}) {
    Result r = Run(args);
    EXPECT_EQ(r.code, 0) << args[0];
    EXPECT_EQ(r.out.rfind("Utilisation : starcat ", 0), 0u) << r.out;
    // Every line fits an 80-column terminal.
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::size_t columns = 0;
      for (unsigned char b : line) columns += (b & 0xC0) != 0x80;
      EXPECT_LE(columns, 80u) << line;
    }
  }
  EXPECT_NE(Run({"update", "--help"}).out.find("--reference"), std::string::npos);
  EXPECT_EQ(Run({"export", "--help"}).out.find("--date"), std::string::npos);
}

// The almanacs' published apparent places, to their 0.1'.
TEST_F(Starcat, PublishedApparentPlaces) {
  WriteFile(cat, Sample());
  Result vega = Run({"list", "--date", "2007-12-31", cat.string()});  // 2008 January 0.0
  ASSERT_EQ(vega.code, 0) << vega.err;
  EXPECT_NE(LineOf(vega.out, 49).find("Vega               80°42.2′  N 38°47.4′"), std::string::npos)
      << LineOf(vega.out, 49);
  Result spica = Run({"list", "--date", "2013-01-31", "--place", "apparent", cat.string()});
  EXPECT_NE(LineOf(spica.out, 33).find("Spica             158°31.4′  S 11°13.8′"),
            std::string::npos)
      << LineOf(spica.out, 33);
}

TEST_F(Starcat, ListsStoredValuesAndMarksUnknownStars) {
  Bytes c = Sample() + Record("Inconnu", 10, 10, 0.001, -0.01);
  WriteFile(cat, c);
  Result r = Run({"list", cat.string()});
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("# Valeurs enregistrées\n"), std::string::npos);
  EXPECT_NE(r.out.find("# Époque estimée du catalogue : 2000.0 (d'après 61 étoiles)"),
            std::string::npos);
  // Sirius as stored: Dec -16.7161 = S 16°42.97', SHA 258.7128 = 258°42.77'.
  EXPECT_EQ(LineOf(r.out, 18), "18  Sirius            258°42.8′  S 16°43.0′   -0.67  -0.07");
  Result dated = Run({"list", "--date", "2025-06-01", cat.string()});
  EXPECT_NE(LineOf(dated.out, 61).find("  (enregistrées)"), std::string::npos);
  EXPECT_EQ(LineOf(dated.out, 18).find("  (enregistrées)"), std::string::npos);
  Result ascii = Run({"list", cat.string()}, false);
  EXPECT_EQ(LineOf(ascii.out, 18), "18  Sirius            258d42.8'  S 16d43.0'   -0.67  -0.07");
  EXPECT_NE(ascii.out.find("# Epoque estimee"), std::string::npos);
}

TEST_F(Starcat, FindsTheCatalogueWhateverTheCase) {
  WriteFile(dir / "stars.sxt", Sample());
  fs::path was = fs::current_path();
  fs::current_path(dir);
  Result r = Run({"list"});
  fs::current_path(was);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("# Catalogue : stars.sxt (61 enregistrements)"), std::string::npos);
}

TEST(StarcatMatching, NamesAliasesAndNearestPlace) {
  const auto parsed = stars::ParseReference(stars::BuiltInReferenceText());
  ASSERT_TRUE(parsed) << parsed.Error().text;
  const std::vector<stars::ReferenceStar>& stars = *parsed;
  auto named = [&](const std::string& n) {
    for (std::size_t i = 0; i < stars.size(); ++i)
      if (stars[i].name == n) return static_cast<int>(i);
    return -1;
  };
  ASSERT_GE(stars.size(), 61u);
  const stars::ReferenceStar& sirius = stars[named("Sirius")];
  struct Case {
    std::string record;  // 41 bytes
    stars::MatchKind kind;
    std::string star;
  } cases[] = {
      // Far from every star: only the name can match. 0x82 is é in code page 850.
      {Record("Rigil Kent.", 1, 1), stars::MatchKind::Name, "Rigil Kentaurus"},
      {Record("KAUS AUST.", 1, 1), stars::MatchKind::Name, "Kaus Australis"},
      {Record("Al Na'ir", 1, 1), stars::MatchKind::Name, "Alnair"},
      {Record("Zuben'ubi", 1, 1), stars::MatchKind::Name, "Zubenelgenubi"},
      {Record("V\x82ga            ", 1, 1), stars::MatchKind::Name, "Vega"},
      {Record("Formalhaut", 1, 1), stars::MatchKind::Name, "Fomalhaut"},
      {Record("Vegas", 1, 1), stars::MatchKind::None, ""},
      {Record("Ve ga", 1, 1), stars::MatchKind::None, ""},
      // No name known: the nearest star within 1 degree.
      {Record("Xyz", sirius.decDeg + 0.5, 360 - sirius.raDeg), stars::MatchKind::Position,
       "Sirius"},
      {Record("", sirius.decDeg - 0.9, 360 - sirius.raDeg), stars::MatchKind::Position, "Sirius"},
      {Record("Xyz", sirius.decDeg + 1.5, 360 - sirius.raDeg), stars::MatchKind::None, ""},
      // All four numbers zero: a star waiting for its numbers, known by its
      // name alone; without a known name, an empty slot.
      {Record("Sirius", 0, 0), stars::MatchKind::Name, "Sirius"},
      {Record("", 0, 0), stars::MatchKind::None, ""},
      {Record("Xyz", 0, 0), stars::MatchKind::None, ""},
  };
  for (const Case& k : cases) {
    formats::StarRecord r;
    std::memcpy(&r, k.record.data(), sizeof r);
    stars::Analysis a = stars::Analyse({r}, stars);
    std::string shown(reinterpret_cast<const char*>(r.Name + 1), r.Name[0]);
    EXPECT_EQ(a.matches[0].kind, k.kind) << shown;
    if (k.kind != stars::MatchKind::None) {
      EXPECT_EQ(a.matches[0].star, named(k.star)) << shown;
    }
  }
}

TEST_F(Starcat, UpdateChangesOnlyThePlacesOfKnownStars) {
  Bytes c = Sample();
  // Bytes after the name's text, a record of no star, an all-zero record
  // with junk fraction bytes and a name, and a name 17 bytes long in effect
  // (length byte above 16).
  std::memcpy(c.data() + 41 * 12 + 8, "JUNK", 4);  // Capella's name is 7 characters + blanks
  c += Record("Inconnu", 10, 10, 0.001, 0.002, "xyz\x01\x02");
  Bytes zero = Record("Vide", 0, 0, 0, 0, "\x7f");
  zero[23 + 1] = '\x55';  // exponent 0: still zero
  zero[35 + 3] = '\x66';
  c += zero;
  Bytes longName = Record("Sirius", -16.7161, 258.7128);
  longName[0] = '\xC8';
  c += longName;
  WriteFile(cat, c);
  // Records 12 and 63 are known by their place alone.
  Result r = Run({"update", "--date", "2025-06-01", "--by-position", cat.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  Bytes after = ReadFile(cat);
  ASSERT_EQ(after.size(), c.size());
  const int n = static_cast<int>(c.size() / 41);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(after.substr(41 * i, 17), c.substr(41 * i, 17)) << "name of record " << i;
  EXPECT_EQ(after.substr(41 * 61, 82), c.substr(41 * 61, 82));
  for (int i : {0, 12, 18, 60, 63})
    EXPECT_NE(after.substr(41 * i + 17, 24), c.substr(41 * i + 17, 24)) << "record " << i;
  EXPECT_NE(LineOf(r.out, 18).find("déplacé de "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("# 61  Inconnu           laissé tel quel : aucune étoile de référence"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("# 62  Vide              laissé tel quel : enregistrement tout à zéro"),
            std::string::npos);
  EXPECT_EQ(Entries().size(), 1u);
}

// A name matched gives a place, even to a record still waiting for its
// numbers; a place matched alone (Alcor, 12' from Mizar, which the table
// does not know) is reported and left alone unless --by-position.
TEST_F(Starcat, UpdateGoesByNameAndByPositionOnlyWhenAsked) {
  const Bytes alcor = Record("Alcor", 54.988, 360 - 201.306, 0.1, 0.2);
  const Bytes c = Sample().substr(0, 41 * 3) + Record("Sirius", 0, 0) + alcor;
  WriteFile(cat, c);
  Result r = Run({"update", "--date", "2025-06-01", cat.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  Bytes after = ReadFile(cat);
  EXPECT_NE(after.substr(41 * 3 + 17, 24), c.substr(41 * 3 + 17, 24)) << r.out;
  EXPECT_NE(LineOf(r.out, 3).find("déplacé de "), std::string::npos) << r.out;
  EXPECT_EQ(after.substr(41 * 4), alcor) << r.out;
  EXPECT_NE(r.out.find("# 4  Alcor             laissé tel quel : reconnu par sa position seule "
                       "(Mizar) ; --by-position pour le mettre à jour\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("# 4 mis à jour, 1 laissé tel quel\n"), std::string::npos) << r.out;
  // The list at a date and check go on using the place matched.
  EXPECT_EQ(LineOf(Run({"list", "--date", "2025-06-01", cat.string()}).out, 4).find("enregistrées"),
            std::string::npos);
  r = Run({"update", "--date", "2025-06-01", "--by-position", cat.string()});
  EXPECT_NE(LineOf(r.out, 4).find("(reconnu par sa position : Mizar)"), std::string::npos) << r.out;
  EXPECT_NE(ReadFile(cat).substr(41 * 4), alcor);
}

// A new catalogue of the nautical list is the sample's stars, under the
// sample's names, at the places update gives them: byte for byte the sample
// brought to that date. It never replaces a file unless --force.
TEST_F(Starcat, NewWritesTheNauticalListAsUpdateWould) {
  const fs::path made = dir / "NEW.SXT";
  for (const std::string place : {"apparent", "mean"}) {
    WriteFile(cat, Sample());
    ASSERT_EQ(Run({"update", "--date", "2031-07-02", "--place", place, cat.string()}).code, 0);
    fs::remove(made);
    Result r =
        Run({"new", "--list", "nautical", "--date", "2031-07-02", "--place", place, made.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(made), ReadFile(cat)) << place;
  }
  const Bytes before = ReadFile(made);
  Result again = Run({"new", "--list", "nautical", "--date", "2020-01-01", made.string()});
  EXPECT_EQ(again.code, starcat::ExitBad);
  EXPECT_NE(again.err.find("existe déjà ; --force pour le remplacer"), std::string::npos);
  EXPECT_EQ(ReadFile(made), before);
  EXPECT_EQ(Run({"new", "--date", "2020-01-01", "--force", made.string()}).code, 0);
  EXPECT_NE(ReadFile(made), before);
  EXPECT_EQ(ReadFile(made).size(), 61u * 41);
  EXPECT_EQ(ReadFile(made).substr(41 * 60, 17), Sample().substr(41 * 60, 17));  // Sadr
  EXPECT_EQ(Run({"new", "--list", "elsewhere", (dir / "X.SXT").string()}).code, starcat::ExitBad);
  EXPECT_EQ(Run({"new"}).code, starcat::ExitBad);
  EXPECT_FALSE(fs::exists(dir / "X.SXT"));
}

// A new catalogue of the French list holds the 81 stars the table marks,
// Polaris first and the others by decreasing SHA of the date but for one
// exchange, which gives record 60 to the nearest star whose name the suite's
// start-up accepts there; its places are those update gives.
TEST_F(Starcat, NewWritesTheFrenchListBySha) {
  const auto parsed = stars::ParseReference(stars::BuiltInReferenceText());
  ASSERT_TRUE(parsed) << parsed.Error().text;
  const std::vector<stars::ReferenceStar>& table = *parsed;
  const fs::path made = dir / "FR.SXT";
  for (const std::string date : {"1900-01-01", "2026-12-25", "2199-12-31"}) {
    fs::remove(made);
    Result r = Run({"new", "--list", "french", "--date", date, made.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const Bytes c = ReadFile(made);
    ASSERT_EQ(c.size(), 81u * 41) << date;
    auto name = [&](std::size_t i) {
      std::string n =
          formats::CountedText(reinterpret_cast<const std::uint8_t*>(c.data() + 41 * i), 16);
      return n.substr(0, n.find_last_not_of(' ') + 1);
    };
    auto starts = [&](std::size_t i) { return c[41 * i + 1] == 'S' && c[41 * i + 16] == ' '; };
    auto sha = [&](std::size_t i) {
      formats::Real6 v;
      std::memcpy(v.data(), c.data() + 41 * i + Sha1, 6);
      return formats::Real6ToDouble(v);
    };
    EXPECT_EQ(name(0), "Polaris") << date;
    EXPECT_TRUE(starts(60)) << date << ": " << name(60);
    // Undo the exchange, if any: then SHA decreases from record 1 to 80.
    std::vector<double> shas;
    for (std::size_t i = 0; i < 81; ++i) shas.push_back(sha(i));
    std::size_t from = 60;
    for (std::size_t k = 1; k < 81; ++k) {
      std::vector<double> s = shas;
      std::swap(s[60], s[k]);
      if (std::is_sorted(s.begin() + 1, s.end(), std::greater<double>())) from = k;
    }
    std::vector<double> unswapped = shas;
    std::swap(unswapped[60], unswapped[from]);
    EXPECT_TRUE(std::is_sorted(unswapped.begin() + 1, unswapped.end(), std::greater<double>()))
        << date;
    const std::size_t d = from > 60 ? from - 60 : 60 - from;
    for (std::size_t k = 60 - d + 1; k < 60 + d; ++k)
      if (k != 60) {
        EXPECT_FALSE(starts(k)) << date << ": " << name(k) << " is nearer";
      }
    if (from != 60) {
      EXPECT_NE(r.out.find("# enregistrements 60 et " + std::to_string(from) + " : " + name(60) +
                           " et " + name(from) + " échangées"),
                std::string::npos)
          << r.out;
    }
    // The 81 marked stars, each once.
    std::set<std::string> names, marked;
    for (std::size_t i = 0; i < 81; ++i) names.insert(name(i));
    for (const stars::ReferenceStar& s : table)
      if (s.inList81) marked.insert(s.name);
    EXPECT_EQ(names, marked) << date;
    // update has nothing to change.
    ASSERT_EQ(Run({"update", "--date", date, made.string()}).code, 0);
    EXPECT_EQ(ReadFile(made), c) << date;
  }
  // A table that marks no list cannot give it; an unknown list is refused.
  WriteFile(dir / "unmarked.txt", "Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|-1.44\n");
  fs::remove(made);
  Result r = Run(
      {"new", "--list", "french", "--reference", (dir / "unmarked.txt").string(), made.string()});
  EXPECT_EQ(r.code, starcat::ExitBad);
  EXPECT_NE(r.err.find("marque 0 étoiles de la liste french, et non 81"), std::string::npos)
      << r.err;
  r = Run({"new", "--list", "French", made.string()});
  EXPECT_EQ(r.code, starcat::ExitBad);
  EXPECT_NE(r.err.find("liste inconnue : « French » (nautical ou french)"), std::string::npos)
      << r.err;
  r = Run({"new", "--list", made.string()});
  EXPECT_EQ(r.code, starcat::ExitBad);
  EXPECT_FALSE(fs::exists(made));
}

// The epoch comes from the stars that agree: a few records typed wrong, or
// their SHA left at 0, leave it where the others put it, and the count says
// how many stars it rests on.
TEST_F(Starcat, TheEpochFitLeavesOutBadRecords) {
  for (int bad : {1, 3, 6}) {
    Bytes c = Sample();
    WriteFile(cat, c);
    ASSERT_EQ(Run({"update", "--date", "2031-07-02", "--place", "mean", cat.string()}).code, 0);
    c = ReadFile(cat);
    for (int k = 0; k < bad; ++k) SetValue(c, 7 + 9 * k, Sha1, 0);
    WriteFile(cat, c);
    Result r = Run({"check", cat.string()});
    EXPECT_NE(r.out.find("# Époque estimée du catalogue : 2031.5 (d'après " +
                         std::to_string(61 - bad) + " étoiles)"),
              std::string::npos)
        << bad << "\n"
        << r.out;
    EXPECT_NE(r.out.find("# " + std::to_string(bad) + (bad > 1 ? " suspects" : " suspect")),
              std::string::npos)
        << r.out;
  }
}

// The places of a date that update wrote, of each kind: check finds that
// epoch and nothing suspect, even at 0.05', the annual changes included.
TEST_F(Starcat, CheckFindsNothingInAnUpdatedCatalogue) {
  struct Case {
    std::string date, place, epoch;
  } cases[] = {
      {"2031-07-02", "mean", "2031.5"},
      {"1997-01-01", "apparent", "1997.0"},
      {"2024-10-01", "apparent", "2024.7"},
      {"2006-03-01", "true", "2006.1"},
  };
  for (const Case& k : cases) {
    WriteFile(cat, Sample());
    ASSERT_EQ(Run({"update", "--date", k.date, "--place", k.place, cat.string()}).code, 0)
        << k.date << " " << k.place;
    Result r = Run({"check", "--tolerance", "0.05", cat.string()});
    EXPECT_EQ(r.code, 0) << k.date << " " << k.place << "\n" << r.out;
    EXPECT_NE(r.out.find("# Époque estimée du catalogue : " + k.epoch + " (d'après 61 étoiles)"),
              std::string::npos)
        << r.out;
  }
  Result sample = Run({"check", (fs::path(SXT_BINARY_DIR) / "data" / "STARS.SXT").string()});
  EXPECT_EQ(sample.code, 0) << sample.out;
}

TEST_F(Starcat, CheckNamesTheLikelyCause) {
  struct Case {
    int record;
    // 0 for the four numbers made zero, -1 for the name's first letter
    // made small, -2 for the whole record zero, -3 for record 1 copied in
    int field;
    double value;
    std::string cause;
  } cases[] = {
      {18, Dec1, 16.7161, "signe de la déclinaison inversé"},
      {18, Dec1, -16.4297, "Dec en degrés et minutes tapée comme des degrés décimaux"},
      {49, Sha1, 80.4592, "SHA en degrés et minutes tapé comme des degrés décimaux"},
      {49, Sha1, 279.2347, "ascension droite (en degrés) tapée à la place du SHA"},
      {49, Sha1, 18.6156, "ascension droite (en heures) tapée à la place du SHA"},
      {1, Dec2, -0.0056, "variation annuelle de Dec de signe inversé"},
      {1, Sha2, -0.129, "variation annuelle de SHA de grandeur fausse"},
      {5, 0, 0, "nombres à zéro : update lui donnera sa position"},
      {5, -2, 0, "enregistrement tout à zéro"},
      {7, -3, 0, "doublon : l'enregistrement 1 est aussi Alpheratz"},
      {60, -1, 0, "le démarrage de la suite refuse ce catalogue"},
      {20, Dec1, 6.2250, "écart 60.00′"},
  };
  for (const Case& k : cases) {
    Bytes c = Sample();
    if (k.field > 0) SetValue(c, k.record, k.field, k.value);
    if (k.field == 0) std::memset(c.data() + 41 * k.record + 17, 0, 24);
    if (k.field == -1) c[41 * k.record + 1] = 's';
    if (k.field == -2) std::memset(c.data() + 41 * k.record, 0, 41);
    if (k.field == -3) std::memcpy(c.data() + 41 * k.record, c.data() + 41, 41);
    WriteFile(cat, c);
    Result r = Run({"check", cat.string()});
    EXPECT_EQ(r.code, starcat::ExitSuspect) << k.cause << "\n" << r.out;
    EXPECT_NE(LineOf(r.out, k.record).find(k.cause), std::string::npos) << k.cause << "\n" << r.out;
    EXPECT_NE(r.out.find("# 1 suspect\n"), std::string::npos) << k.cause << "\n" << r.out;
    EXPECT_EQ(ReadFile(cat), c) << k.cause;
  }
}

TEST_F(Starcat, CheckListsUnknownStarsAndAMissingRecord60) {
  WriteFile(cat, Sample().substr(0, 41 * 3) + Record("Inconnu", 10, 10));
  Result r = Run({"check", cat.string()});
  EXPECT_EQ(r.code, starcat::ExitSuspect);
  EXPECT_NE(r.out.find("# Sans étoile de référence : 3 Inconnu\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("# Suspect : pas d'enregistrement 60"), std::string::npos);
}

TEST_F(Starcat, APartialRecordIsReportedOrRefused) {
  const Bytes c = Sample() + Bytes(18, 'x');
  WriteFile(cat, c);
  WriteFile(dir / "in.csv", "record,name,dec1,sha1,dec2,sha2\r\n0,Vega,38.78,80.76,0,0\r\n");
  Result list = Run({"list", cat.string()});
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(
      list.out.find("# Attention : le catalogue se termine par un enregistrement incomplet (18 "
                    "octets après l'enregistrement 60)"),
      std::string::npos)
      << list.out;
  EXPECT_EQ(Run({"check", cat.string()}).code, starcat::ExitSuspect);
  EXPECT_NE(Run({"export", cat.string()}).err.find("incomplet"), std::string::npos);
  for (std::vector<std::string> args : {std::vector<std::string>{"update", cat.string()},
                                        {"import", (dir / "in.csv").string(), cat.string()}}) {
    Result r = Run(args);
    EXPECT_EQ(r.code, starcat::ExitBad) << args[0];
    EXPECT_NE(r.err.find("refusé pour ne pas perdre ces octets"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(cat), c);
  }
  EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(Starcat, PartialNotesAndCountsAgree) {
  struct Case {
    Bytes bytes;
    std::string note;
  } cases[] = {
      {Sample() + "x", "(1 octet après l'enregistrement 60)"},
      {Sample().substr(0, 41 * 2 + 7), "(7 octets après l'enregistrement 1)"},
      {Sample().substr(0, 40), "(40 octets, sans enregistrement entier avant)"},
  };
  for (const Case& k : cases) {
    WriteFile(cat, k.bytes);
    Result r = Run({"list", cat.string()});
    EXPECT_NE(r.out.find(k.note), std::string::npos) << k.note << "\n" << r.out;
  }
  WriteFile(cat, Sample().substr(0, 41 * 2) + Record("Inconnu", 10, 10));
  Result u = Run({"update", "--date", "2025-01-01", cat.string()});
  EXPECT_NE(u.out.find("# 2 mis à jour, 1 laissé tel quel\n"), std::string::npos) << u.out;
  WriteFile(cat, Sample().substr(0, 41));
  EXPECT_NE(Run({"list", cat.string()}).out.find("(1 enregistrement)"), std::string::npos);
  WriteFile(dir / "one.csv", "record,name,dec1,sha1,dec2,sha2\r\n0,Vega,38.78,80.76,0,0\r\n");
  Result i = Run({"import", (dir / "one.csv").string(), cat.string()});
  EXPECT_NE(i.out.find(" : 1 enregistrement importé de "), std::string::npos) << i.out;
}

// Every stored value keeps the listing's columns: the SHA in 9, the Dec in
// 10, the annual changes in 6 and 5; a value too large for its column is "?".
TEST_F(Starcat, ListKeepsItsColumnsForAnyValue) {
  struct Case {
    double dec1, sha1, dec2, sha2;
    std::string shown;  // the line after the name's 16 columns
  } cases[] = {
      {-16.7161, 258.6349, -0.0013, -0.0073, "  258°38.1′  S 16°43.0′   -0.44  -0.08"},
      {0, -5.5, 0, 0, "   -5°30.0′  N  0°00.0′   +0.00  +0.00"},
      {0, -99.4, 0, 0, "  -99°24.0′  N  0°00.0′   +0.00  +0.00"},
      {0, -99.5, 0, 0, "          ?  N  0°00.0′   +0.00  +0.00"},
      {99.4, 999.4, 1.6, 1.6, "  999°24.0′  N 99°24.0′  +96.00      ?"},
      {-1e38, 1e38, -1e30, 1e30, "          ?           ?       ?      ?"},
      {0, -100, 0.1, -2, "          ?  N  0°00.0′       ?  +6.00"},
      // a value south or below zero that rounds to zero has no sign; 59.99′
      // rounds up to the next degree
      {-0.0001, -0.0001, 0, 0, "    0°00.0′  N  0°00.0′   +0.00  +0.00"},
      {-16.99999, 359.99999, 0, 0, "  360°00.0′  S 17°00.0′   +0.00  +0.00"},
  };
  for (const Case& k : cases) {
    WriteFile(cat, Record("Testa", k.dec1, k.sha1, k.dec2, k.sha2));
    Result r = Run({"list", cat.string()});
    EXPECT_EQ(LineOf(r.out, 0), "0  Testa           " + k.shown) << k.shown;
  }
}

// A name, a path or a value with control bytes in it reaches neither stream
// raw: each control shows as ^X, a C1 control or a byte that is not UTF-8
// as \xHH.
TEST_F(Starcat, ControlBytesAreShownEscaped) {
  const fs::path evil = dir / "ev\x1b]2;PWNED\x07";
  fs::create_directory(evil);
  WriteFile(evil / "STARS.SXT", Sample());
  const std::string shown = (dir / "ev^[]2;PWNED^G").string();
  struct Case {
    std::vector<std::string> args;
    bool toOut;
    std::string text;
  } cases[] = {
      {{"list", (evil / "STARS.SXT").string()}, true, shown + "/STARS.SXT (61"},
      {{"list", (dir / "\x1b]2;x\x07.SXT").string()}, false, "^[]2;x^G.SXT"},
      {{"update", "--date", "2025\x1b[2J", cat.string()}, false, "« 2025^[[2J »"},
      {{"\x1b[31mlist"}, false, "commande inconnue : ^[[31mlist\n"},
      {{"list", "--place",
        "\xc2\x9b"
        "1m\xff",
        cat.string()},
       false,
       "\\xC2\\x9B1m\\xFF"},
  };
  for (const Case& k : cases) {
    Result r = Run(k.args);
    const std::string& stream = k.toOut ? r.out : r.err;
    EXPECT_NE(stream.find(k.text), std::string::npos) << k.text << "\n" << stream;
    for (const std::string* s : {&r.out, &r.err})
      for (char c : *s)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << k.text << ": " << *s;
  }
}

// import makes a catalogue that does not exist yet (a backup restored into a
// new directory), and empties one only when --empty says so.
TEST_F(Starcat, ImportMakesAMissingCatalogueAndEmptiesOneOnlyWhenAsked) {
  WriteFile(dir / "all.csv",
            Run({"export", (fs::path(SXT_BINARY_DIR) / "data" / "STARS.SXT").string()}).out +
                "\r\n");  // and a blank line at the end
  const fs::path fresh = dir / "fresh" / "STARS.SXT";
  fs::create_directory(dir / "fresh");
  Result made = Run({"import", (dir / "all.csv").string(), fresh.string()});
  EXPECT_EQ(made.code, 0) << made.err;
  EXPECT_EQ(ReadFile(fresh), Sample());

  WriteFile(dir / "empty.csv", "record,name,dec1,sha1,dec2,sha2,raw\r\n");
  Result refused = Run({"import", (dir / "empty.csv").string(), fresh.string()});
  EXPECT_EQ(refused.code, starcat::ExitBad);
  EXPECT_NE(refused.err.find("aucun enregistrement après l'en-tête"), std::string::npos)
      << refused.err;
  EXPECT_EQ(ReadFile(fresh), Sample());
  Result emptied = Run({"import", "--empty", (dir / "empty.csv").string(), fresh.string()});
  EXPECT_EQ(emptied.code, 0) << emptied.err;
  EXPECT_EQ(ReadFile(fresh), "");
  EXPECT_NE(emptied.out.find(" : 0 enregistrement importé de "), std::string::npos);
  EXPECT_EQ(sxt_test::EntriesOf(dir / "fresh").size(), 1u);
}

TEST_F(Starcat, ABadCsvLeavesTheCatalogueAlone) {
  const Bytes c = Sample();
  WriteFile(cat, c);
  // Rows out of order.
  WriteFile(dir / "bad.csv", "record,name,dec1,sha1,dec2,sha2\n1,Vega,38.78,80.76,0,0\n");
  Result r = Run({"import", (dir / "bad.csv").string(), cat.string()});
  EXPECT_EQ(r.code, starcat::ExitBad);
  EXPECT_EQ(r.err, "starcat : " + (dir / "bad.csv").string() +
                       ", ligne 2, colonne 1 : enregistrement hors d'ordre : numéro 0 attendu\n");
  EXPECT_EQ(ReadFile(cat), c);
  EXPECT_EQ(Entries().size(), 2u);
}

// export writes what the CSV module makes of the file's records; import
// stores what it reads, or leaves the catalogue alone when it refuses.
TEST_F(Starcat, ExportAndImportGoThroughTheCsvModule) {
  Bytes c = Sample() + Record(
                           "N\x82"
                           "e",
                           1.5, 2.5, 0, 0, "\x01\x02junk");
  WriteFile(cat, c);
  formats::Catalogue parsed = formats::CatalogueOfBytes(c);
  Result out = Run({"export", cat.string()});
  ASSERT_EQ(out.code, 0) << out.err;
  EXPECT_EQ(out.out, starcsv::ExportCsv(parsed.records));

  Bytes other = Sample().substr(0, 41 * 5);
  WriteFile(cat, other);
  WriteFile(dir / "all.csv", out.out);
  const auto records = starcsv::ImportCsv(out.out);
  Result in = Run({"import", (dir / "all.csv").string(), cat.string()});
  if (records) {
    EXPECT_EQ(in.code, 0) << in.err;
    EXPECT_EQ(ReadFile(cat), formats::BytesOfCatalogue(*records));
  } else {
    EXPECT_EQ(in.code, starcat::ExitBad);
    EXPECT_EQ(ReadFile(cat), other);
  }
  EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(Starcat, ReadsAnotherReferenceTable) {
  WriteFile(cat, Record("Testa", 10, 20));
  WriteFile(dir / "ref.txt", "# one star\nTesta|Teste|340.0|10.0|0|0|0|0\n");
  Result r = Run({"list", "--reference", (dir / "ref.txt").string(), "--date", "2000-01-01",
                  "--place", "mean", cat.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LineOf(r.out, 0).find("  (enregistrées)"), std::string::npos) << r.out;
  EXPECT_NE(LineOf(r.out, 0).find(" 20°00.0′  N 10°00.0′"), std::string::npos) << r.out;
}

}  // namespace
