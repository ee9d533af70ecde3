// sights: the almanac's worked reductions, what a navigator may write, the
// refusals of bad input (message, exit code, nothing written), and the fix's
// behaviour with lines that cross badly.
#include "sights/sights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ephemeris/ephemeris.h"
#include "sights/context.h"
#include "sights/input.h"
#include "sights/reduce.h"
#include "support/star_records.h"

namespace {

TEST(Sights, PublishedReductions) {
  struct Row {
    double lat, lha, dec;
    double hcMinutes;  // Hc in minutes of arc, to 0.1'
    double zn;
  };
  // Latitude N45°: LHA 89°, Dec N44° -> 30°00.3′, 303.8°; LHA 45°, Dec
  // N2°10′ -> 31°45.7′, 236.2°.
  const Row rows[] = {{45, 89, 44, 30 * 60 + 0.3, 303.8},
                      {45, 45, 2 + 10 / 60.0, 31 * 60 + 45.7, 236.2}};
  for (const Row& r : rows) {
    // GHA + longitude is the LHA: at longitude 0 the GHA is the LHA.
    sights::Horizontal h = sights::GeocentricHorizontal(r.lha, r.dec, r.lat, 0);
    EXPECT_NEAR(h.altitude * 60, r.hcMinutes, 0.05) << r.lha;
    EXPECT_NEAR(h.azimuth, r.zn, 0.05) << r.lha;
    // The same east of Greenwich with the GHA reduced by the longitude.
    sights::Horizontal e =
        sights::GeocentricHorizontal(sights::Wrap360(r.lha - 100), r.dec, r.lat, 100);
    EXPECT_NEAR(e.altitude, h.altitude, 1e-9);
  }
}

TEST(Sights, AnglesAndPositionsAsTheAlmanacWritesThem) {
  struct Row {
    std::string text;
    bool ok;
    double value;
  };
  const Row angles[] = {
      {"52°14.3′", true, 52 + 14.3 / 60},
      {"52°14.3'", true, 52 + 14.3 / 60},
      {"52 14.3", true, 52 + 14.3 / 60},
      {"52.2383", true, 52.2383},
      {"52°", true, 52},
      {"0°00.0′", true, 0},
      {"52°60.0′", false, 0},
      {"52.5 10", false, 0},
      {"-52.5", false, 0},
      {"52°14.3′x", false, 0},
      {"", false, 0},
      {"1e2", false, 0},
      {"nan", false, 0},
      {"52 14.3 5", false, 0},
  };
  for (const Row& r : angles) {
    std::optional<double> a = sights::ParseAngle(r.text);
    ASSERT_EQ(a.has_value(), r.ok) << r.text;
    if (a) {
      EXPECT_NEAR(*a, r.value, 1e-9) << r.text;
    }
  }
  struct Pos {
    std::string text;
    bool ok;
    double lat, lon;
  };
  const Pos positions[] = {
      {"N 47°30.0′ W 5°12.0′", true, 47.5, -5.2},
      {"47°30.0′N 005°12.0′W", true, 47.5, -5.2},
      {"S 33°52.0' E 151°12.5'", true, -(33 + 52 / 60.0), 151 + 12.5 / 60},
      {"47.5 -5.2", true, 47.5, -5.2},
      {"-33.5 151", true, -33.5, 151},
      {"N 47 30.0 O 5 12.0", true, 47.5, -5.2},
      {"0 -180", true, 0, -180},
      {"N 10° W 180°", true, 10, -180},
      {"N 10° E 180°", true, 10, 180},
      {"91 0", false, 0, 0},
      {"N 47°30.0′", false, 0, 0},
      {"W 5°12.0′ N 47°30.0′", false, 0, 0},
      {"47.5", false, 0, 0},
      {"47.5 -5.2 3", false, 0, 0},
      {"N 47°30.0′ W 185°", false, 0, 0},
  };
  for (const Pos& p : positions) {
    std::optional<sights::Position> q = sights::ParsePosition(p.text);
    ASSERT_EQ(q.has_value(), p.ok) << p.text;
    if (!q) continue;
    EXPECT_NEAR(q->lat, p.lat, 1e-9) << p.text;
    EXPECT_NEAR(q->lon, p.lon, 1e-9) << p.text;
  }
}

TEST(Sights, SightLinesAsANavigatorWritesThem) {
  struct Row {
    std::string line;
    std::string body;
    sights::Limb limb;
    double hs;
  };
  const Row rows[] = {
      {"2026-12-25 17:20:00 Kaus Aust. 30 10.0", "Kaus Aust.", sights::Limb::None, 30 + 10 / 60.0},
      {"2026-12-25 17:20:00 Rigil   Kent.   44°12.0′", "Rigil Kent.", sights::Limb::None, 44.2},
      {"2026-12-25 17:20:00 Soleil inf 20°10.0'", "Soleil", sights::Limb::Lower, 20 + 1 / 6.0},
      {"2026-12-25 17:20:00 Moon UL 40.5 # a comment", "Moon", sights::Limb::Upper, 40.5},
      {"2026-12-25 17:20:00 Vénus 0", "Vénus", sights::Limb::None, 0},
  };
  for (const Row& r : rows) {
    const auto read = sights::ReadSightsFile("position 47.5 -5.2\n" + r.line + "\n");
    ASSERT_TRUE(read) << r.line << ": " << read.Error().message;
    const sights::SightsFile& file = *read;
    ASSERT_EQ(file.sights.size(), 1u);
    EXPECT_EQ(file.sights[0].body, r.body) << r.line;
    EXPECT_EQ(file.sights[0].limb, r.limb) << r.line;
    EXPECT_NEAR(file.sights[0].hs, r.hs, 1e-9) << r.line;
    EXPECT_EQ(file.sights[0].line, 2);
  }
  // Every setting, English and French, then the fix's time.
  const auto read = sights::ReadSightsFile(
      "position 47°30.0′N 005°12.0′W\nroute 225\nspeed 12.5\noeil 3.5\nindex -1.2\n"
      "température -3\npressure 1030\ndut1 -0.2\npoint 2026-12-25 18:00:00\n"
      "2026-12-25 17:20:00 Vega 30\n");
  ASSERT_TRUE(read) << read.Error().message;
  const sights::SightsFile& file = *read;
  EXPECT_DOUBLE_EQ(file.course, 225);
  EXPECT_DOUBLE_EQ(file.speed, 12.5);
  EXPECT_DOUBLE_EQ(file.eye, 3.5);
  EXPECT_DOUBLE_EQ(file.index, -1.2);
  EXPECT_DOUBLE_EQ(file.temperature, -3);
  EXPECT_DOUBLE_EQ(file.pressure, 1030);
  EXPECT_DOUBLE_EQ(file.sights[0].time.dut1, -0.2);
  ASSERT_TRUE(file.fix);
  EXPECT_NEAR(sights::SecondsBetween(file.sights[0].time, *file.fix), 2400, 1e-3);
}

// What navigators write besides the plain form reads as the plain form.
TEST(Sights, SightsFilesInTheFormsNavigatorsWrite) {
  const std::string plain =
      "position N 47°30.0′ W 5°12.0′\nvitesse 12.5\ntempérature 12\nœil 3.5\n"
      "2026-12-25 17:20:00 Capella 31°44.3′\n2026-12-25 17:22:00 Altair 25.7383\n";
  struct Row {
    const char* what;
    std::string text;
  };
  const Row rows[] = {
      {"byte order mark", "\xEF\xBB\xBF" + plain},
      {"Windows-1252",
       "position N 47\xB0"
       "30.0' W 5\xB0"
       "12.0'\r\nvitesse 12.5\r\ntemp\xE9rature 12\r\n"
       "\x9Cil 3.5\r\n2026-12-25 17:20:00 Capella 31\xBA"
       "44.3\x92\r\n"
       "2026-12-25 17:22:00 Altair 25.7383\r\n"},
      {"a blank after the degree sign",
       "position N 47° 30.0′ W 5° 12.0′\nvitesse 12.5\ntempérature 12\nœil 3.5\n"
       "2026-12-25 17:20:00 Capella 31° 44.3′\n2026-12-25 17:22:00 Altair 25.7383\n"},
      {"capitals with accents",
       "POSITION N 47°30.0′ W 5°12.0′\nVITESSE 12.5\nTEMPÉRATURE 12\nŒIL 3.5\n"
       "2026-12-25 17:20:00 Capella 31°44.3′\n2026-12-25 17:22:00 Altair 25.7383\n"},
      {"decimal comma",
       "position N 47°30,0′ W 5°12,0′\nvitesse 12,5\ntempérature 12\nœil 3,5\n"
       "2026-12-25 17:20:00 Capella 31°44,3′\n2026-12-25 17:22:00 Altair 25,7383\n"},
      {"º and ’",
       "position N 47º30.0’ W 5º12.0’\nvitesse 12.5\ntempérature 12\nœil 3.5\n"
       "2026-12-25 17:20:00 Capella 31º44.3’\n2026-12-25 17:22:00 Altair 25.7383\n"},
      {"HH:MM",
       "position N 47°30.0′ W 5°12.0′\nvitesse 12.5\ntempérature 12\nœil 3.5\n"
       "2026-12-25 17:20 Capella 31°44.3′\n2026-12-25 17:22 Altair 25.7383\n"},
  };
  const auto read = sights::ReadSightsFile(plain);
  ASSERT_TRUE(read) << read.Error().message;
  const sights::SightsFile& want = *read;
  for (const Row& r : rows) {
    const auto again = sights::ReadSightsFile(r.text);
    ASSERT_TRUE(again) << r.what << ": line " << again.Error().line << ": "
                       << again.Error().message;
    const sights::SightsFile& got = *again;
    EXPECT_EQ(got.position->lat, want.position->lat) << r.what;
    EXPECT_EQ(got.position->lon, want.position->lon) << r.what;
    EXPECT_EQ(got.speed, want.speed) << r.what;
    EXPECT_EQ(got.temperature, want.temperature) << r.what;
    EXPECT_EQ(got.eye, want.eye) << r.what;
    ASSERT_EQ(got.sights.size(), 2u) << r.what;
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(got.sights[i].body, want.sights[i].body) << r.what;
      EXPECT_EQ(got.sights[i].hs, want.sights[i].hs) << r.what;
      EXPECT_EQ(sights::SecondsBetween(got.sights[i].time, want.sights[i].time), 0) << r.what;
    }
  }
  // The standard error in minutes, under either name.
  for (const char* line : {"sigma 0.5", "écart-type 0,5", "ÉCART-TYPE 0.5′", "Ecart-type 0.5"}) {
    const auto again = sights::ReadSightsFile(plain + line + "\n");
    ASSERT_TRUE(again) << line;
    const sights::SightsFile& got = *again;
    ASSERT_TRUE(got.sigma) << line;
    EXPECT_EQ(*got.sigma, 0.5) << line;
  }
}

struct RunResult {
  int code;
  std::string out, err;
};

RunResult RunSights(const std::vector<std::string>& args, bool utf8 = true) {
  std::vector<std::string> full = {"sights"};
  full.insert(full.end(), args.begin(), args.end());
  std::ostringstream out, err;
  int code = sights::Run(full, out, err, utf8);
  return {code, out.str(), err.str()};
}

std::string WriteFile(const std::string& name, const std::string& text) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "sights_unit";
  std::filesystem::create_directories(dir);
  std::string path = (dir / name).string();
  std::ofstream(path) << text;
  return path;
}

TEST(Sights, BadInputIsRefusedWithTheFileAndLineAndNothingWritten) {
  const std::string head = "position 47.5 -5.2\n# a comment\n";
  struct Row {
    std::string body;  // after the head: line 3 on
    std::string message;
  };
  const Row rows[] = {
      {"2026-12-25 17:20:00 Nowhere 30.0\n", "ligne 3 : corps inconnu : « Nowhere »"},
      {"2026-12-25 17:20:00 Sirius 30°61.0′\n", "ligne 3 : hauteur incorrecte"},
      {"2026-12-25 17:20:00 Sirius 95.0\n", "ligne 3 : hauteur hors de 0° à 90°"},
      {"2026-12-25 17:2 Sirius 30.0\n", "ligne 3 : heure incorrecte : « 17:2 »"},
      {"2026-12-25 25:00:00 Sirius 30.0\n", "ligne 3 : heure incorrecte"},
      {"2026-02-30 17:20:00 Sirius 30.0\n", "ligne 3 : date incorrecte"},
      {"2200-01-01 17:20:00 Sirius 30.0\n", "ligne 3 : date incorrecte"},
      {"1899-12-31 17:20:00 Sirius 30.0\n", "ligne 3 : date incorrecte"},
      {"2026-12-25 17:20:00 Sun 30.0\n", "ligne 3 : bord manquant pour Sun"},
      {"2026-12-25 17:20:00 Sirius LL 30.0\n", "ligne 3 : un bord ne se donne que"},
      {"2026-12-25 17:20:00 Sirius 30.0\n2026-12-26 17:20:01 Vega 30.0\n",
       "ligne 4 : visée à plus de 24 h de celle de la ligne 3"},
      // Each within 24 h of the first, not of one another.
      {"2026-12-25 12:00:00 Sirius 30.0\n2026-12-26 11:00:00 Vega 30.0\n"
       "2026-12-24 13:00:00 Vega 30.0\n",
       "ligne 5 : visée à plus de 24 h de celle de la ligne 4"},
      {"2026-12-25 12:00:00 Sirius 30.0\npoint 2026-12-26 12:00:01\n",
       "ligne 4 : heure du point à plus de 24 h de la visée de la ligne 3"},
      {"vitesse -3\n", "ligne 3 : vitesse incorrect(e)"},
      {"route 361\n", "ligne 3 : route incorrecte"},
      {"point 2026-12-25\n", "ligne 3 : heure du point incorrecte"},
      {"", "aucune visée"},
  };
  for (const Row& r : rows) {
    std::string path = WriteFile("bad.txt", head + r.body);
    RunResult got = RunSights({"reduce", path});
    EXPECT_EQ(got.code, 2) << r.body << got.out;
    EXPECT_EQ(got.out, "") << r.body;
    EXPECT_NE(got.err.find(path), std::string::npos) << got.err;
    EXPECT_NE(got.err.find(r.message), std::string::npos) << r.body << got.err;
  }
  // The estimated position is required.
  RunResult got = RunSights({"reduce", WriteFile("nopos.txt", "2026-12-25 17:20:00 Vega 30\n")});
  EXPECT_EQ(got.code, 2);
  EXPECT_NE(got.err.find("il manque la position estimée"), std::string::npos) << got.err;
}

TEST(Sights, BadOptionsAreRefusedNamingTheOption) {
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // A file beyond the sights file's bound, its bytes a hole: nothing to write.
  const std::string huge = WriteFile("huge.txt", "");
  std::filesystem::resize_file(huge, sights::SightsFileMax + 1);
  const std::string directory = std::filesystem::path(huge).parent_path().string();
  const Row rows[] = {
      {{"twilight"}, "il manque l'option --position"},
      {{"twilight", "--position", "95 0"}, "position incorrecte pour --position"},
      {{"twilight", "--position", "45 0", "--date", "2026-13-01"}, "date incorrecte pour --date"},
      {{"plan", "--position", "45 0", "--at", "25:00"}, "heure incorrecte pour --at"},
      {{"plan", "--position", "45 0", "--twilight", "noon"}, "valeur incorrecte pour --twilight"},
      {{"plan", "--position", "45 0", "--at", "12:00", "--twilight", "morning"}, "ne vont pas"},
      {{"plan", "--position", "45 0", "--min", "91"}, "hauteur incorrecte pour --min"},
      {{"plan", "--position", "45 0", "--dut1", "1000.5"}, "valeur incorrecte pour --dut1"},
      {{"plan", "--position", "45 0", "--catalogue", "/nonexistent/S.SXT"}, "introuvable"},
      {{"plan", "--position", "45 0", "--catalogue",
        WriteFile("big.sxt", std::string(32769 * 41, 'x'))},
       "trop grand : plus de 32 768 enregistrements"},
      {{"reduce"}, "il manque le fichier de visées"},
      {{"reduce", "/nonexistent/sights.txt"}, "fichier de visées introuvable"},
      {{"reduce", directory},
       "fichier de visées " + directory + " : ce n'est pas un fichier ordinaire"},
      {{"reduce", huge},
       "fichier de visées " + huge + " trop grand : plus de 16384 Kio ; il n'est pas lu"},
      {{"plan", "--position", "45 0", "--catalogue", directory},
       "catalogue " + directory + " : ce n'est pas un fichier ordinaire"},
      {{"reduce", "x", "--svgx"}, "option inconnue pour reduce : --svgx"},
      {{"plan", "--position", "45 0", "--at", "12:00", "--chart", "--json"},
       "--chart et --json ne vont pas ensemble"},
      {{"plan", "--position", "45 0", "--at", "12:00", "--svg", "/nonexistent/sky.svg"},
       "impossible d'écrire /nonexistent/sky.svg : répertoire introuvable"},
      // The reduction's text goes out as it is made: the picture is written
      // before it.
      {{"reduce",
        WriteFile("svg.txt",
                  "position 47.5 -5.2\n2026-12-25 17:20:00 Vega 30\n"
                  "2026-12-25 17:21:00 Capella 40\n"),
        "--svg", "/nonexistent/sheet.svg"},
       "impossible d'écrire /nonexistent/sheet.svg : répertoire introuvable"},
  };
  for (const Row& r : rows) {
    RunResult got = RunSights(r.args);
    EXPECT_EQ(got.code, 2) << r.message;
    EXPECT_EQ(got.out, "") << r.message;
    EXPECT_NE(got.err.find(r.message), std::string::npos) << got.err;
  }
  RunResult help = RunSights({"reduce", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(
      help.out.find("Utilisation : sights reduce [--catalogue F] [--dut1 S] [--json] [--svg F] "
                    "[--chart]\n              [--wait[=S]] FICHIER"),
      std::string::npos)
      << help.out;
}

// Sights whose Hs are made from the program's own places at a chosen
// position (no refraction: a pressure of 0): what the fix does with them.
std::string Synthetic(const sights::Position& truth, const std::vector<std::string>& names,
                      const std::vector<double>& errorsMinutes) {
  std::string text = "position " + std::to_string(truth.lat + 0.1) + " " +
                     std::to_string(truth.lon - 0.1) + "\npression 0\n";
  const sights::BodyTable table({}, [] {
    static const std::vector<stars::ReferenceStar> ref =
        stars::ParseReference(stars::BuiltInReferenceText()).Value();
    return std::cref(ref);
  }());
  sights::Instant t = *sights::InstantOf(2026, 12, 25, 17, 30, 0, 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    sights::Place p = sights::PlaceOf(table.Find(names[i])->body, t);
    double hc = sights::GeocentricHorizontal(p.gha, p.dec, truth.lat, truth.lon).altitude;
    char line[128];
    std::snprintf(line, sizeof line, "2026-12-25 17:30:00 %s %.8f\n", names[i].c_str(),
                  hc + errorsMinutes[i] / 60.0);
    text += line;
  }
  return text;
}

// Values in French as the help gives them, and the date line.
TEST(Sights, FrenchValuesAndTheDateLine) {
  for (auto [fr, en] : {std::pair{"matin", "morning"}, std::pair{"soir", "evening"}}) {
    RunResult a =
        RunSights({"plan", "--position", "47.5 -5.2", "--date", "2026-12-25", "--twilight", fr});
    RunResult b =
        RunSights({"plan", "--position", "47.5 -5.2", "--date", "2026-12-25", "--twilight", en});
    EXPECT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(a.out, b.out) << fr;
  }
  // W 180° is the same local day as W 179°59.9′, not the day before.
  RunResult west = RunSights({"twilight", "--position", "N 10° W 180°", "--date", "2026-06-01"});
  RunResult near =
      RunSights({"twilight", "--position", "N 10° W 179°59.9′", "--date", "2026-06-01"});
  auto firstEvent = [](const std::string& out) {
    std::size_t at = out.find("nautique");
    return at == std::string::npos ? std::string() : out.substr(at, 30);
  };
  EXPECT_NE(firstEvent(west.out), "");
  EXPECT_EQ(firstEvent(west.out).substr(0, 20), firstEvent(near.out).substr(0, 20)) << west.out;
}

TEST(Sights, OutliersAndNearlyParallelLines) {
  const sights::Position truth{47.5, -5.2};
  // One sight 6' out among five: flagged, and the fix without it lands on
  // the position.
  std::string five =
      Synthetic(truth, {"Capella", "Altair", "Markab", "Vega", "Hamal"}, {0, 0, 6, 0, 0});
  auto file = sights::ReadSightsFile(five);
  ASSERT_TRUE(file) << file.Error().message;
  const auto parsed = stars::ParseReference(stars::BuiltInReferenceText());
  ASSERT_TRUE(parsed) << parsed.Error().text;
  const std::vector<stars::ReferenceStar>& ref = *parsed;
  sights::BodyTable table({}, ref);
  auto r = sights::Reduce(*file, table);
  ASSERT_TRUE(r) << r.Error().message;
  ASSERT_TRUE(r->fix);
  EXPECT_EQ(r->fix->outliers, std::vector<int>{2});
  ASSERT_TRUE(r->fixWithoutOutliers);
  EXPECT_NEAR(r->fixWithoutOutliers->position.lat, truth.lat, 1e-4);
  EXPECT_NEAR(r->fixWithoutOutliers->position.lon, truth.lon, 1e-4);
  EXPECT_EQ(r->fixWithoutOutliers->sights, (std::vector<int>{0, 1, 3, 4}));
  EXPECT_TRUE(r->fixWithoutOutliers->outliers.empty());

  // A stated sigma that the residuals belie is said to be; one they bear out
  // is not.
  std::string spread = Synthetic(truth, {"Capella", "Altair", "Markab", "Vega", "Hamal", "Deneb"},
                                 {0.9, -1.1, 1.0, -0.9, 1.1, -1.0});
  for (auto [sigma, warned] : {std::pair{"sigma 0.03\n", true}, std::pair{"sigma 1\n", false}}) {
    file = sights::ReadSightsFile(spread + sigma);
    ASSERT_TRUE(file) << file.Error().message;
    r = sights::Reduce(*file, table);
    ASSERT_TRUE(r) << r.Error().message;
    ASSERT_TRUE(r->fix);
    EXPECT_EQ(r->fix->basis, sights::SigmaBasis::Stated);
    bool said = false;
    for (const std::string& w : r->warnings) said = said || w.find("dépasse de loin") != w.npos;
    EXPECT_EQ(said, warned) << sigma;
  }

  // The same star twice: parallel lines still give a point, finite, with a
  // warning and a large ellipse.
  std::string twice = Synthetic(truth, {"Vega", "Vega"}, {0, 0.5});
  file = sights::ReadSightsFile(twice);
  ASSERT_TRUE(file) << file.Error().message;
  r = sights::Reduce(*file, table);
  ASSERT_TRUE(r) << r.Error().message;
  ASSERT_TRUE(r->fix);
  EXPECT_TRUE(r->fix->nearlyParallel);
  EXPECT_FALSE(r->warnings.empty());
  EXPECT_TRUE(std::isfinite(r->fix->position.lat) && std::isfinite(r->fix->position.lon));
  EXPECT_TRUE(std::isfinite(r->fix->ellipse.major));
  EXPECT_GT(r->fix->ellipse.major, 1000.0);
  EXPECT_LT(std::fabs(r->fix->position.lat - truth.lat), 1.0);
}

}  // namespace

namespace {

// The bytes that must never reach a terminal raw: C0 controls but the line
// end, DEL, C1 controls (0x80 to 0x9F as bytes of UTF-8 or not) and bytes
// that are not UTF-8 here.
bool HasRawControl(const std::string& s) {
  for (unsigned char b : s)
    if ((b < 0x20 && b != '\n') || b == 0x7F || b == 0xFF || b == 0xFE || b == 0x9B) return true;
  return false;
}

bool AllAscii(const std::string& s) {
  for (unsigned char b : s)
    if (b >= 0x80) return false;
  return true;
}

// A catalogue of one star near the pole, always up in the north, named
// with an escape sequence in it.
std::string ControlNamedCatalogue() {
  sxt_test::Bytes r = sxt_test::StarRecordBytes("Ev\x1b]2;x\a", 89.0, 40.0);
  return WriteFile("STARS.SXT", std::string(r.begin(), r.end()));
}

}  // namespace

TEST(Sights, UserTextReachesNeitherStreamRaw) {
  const std::string dir = std::filesystem::path(WriteFile("x", "")).parent_path().string();
  const std::string head = "position 47.5 -5.2\n";
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string wantErr, wantOut;  // the escaped form expected on each stream
  };
  const Row rows[] = {
      {"file name", {"reduce", dir + "/\x1b]2;x\a.txt"}, "^[]2;x^G.txt", ""},
      {"file name not UTF-8", {"reduce", dir + "/\xff\xfe.txt"}, "\\xFF\\xFE.txt", ""},
      {"option value",
       {"plan", "--position", "N 47\x1b]2;x\a", "--date", "2026-12-25"},
       "N 47^[]2;x^G",
       ""},
      {"option value with a C1 control",
       {"plan", "--position", "47.5 -5.2", "--at", "12:00\xc2\x9b"},
       "12:00\\xC2\\x9B",
       ""},
      {"catalogue path",
       {"plan", "--position", "47.5 -5.2", "--catalogue", dir + "/\x1b[31mcat"},
       "^[[31mcat",
       ""},
      {"sights-file line",
       {"reduce", WriteFile("ctl.txt", head + "2026-12-25 17:20:00 Ve\x1bga 30\n")},
       "Ve^[ga",
       ""},
      // Not UTF-8: Windows-1252, whose 0x81 is the C1 control U+0081.
      {"sights-file line not UTF-8",
       {"reduce", WriteFile("bad8.txt", head + "2026-12-25 17:20:00 V\xe9ga\x7f\x81 30\n")},
       "ga^?\\xC2\\x81",
       ""},
      {"catalogue name",
       {"plan", "--position", "47.5 -5.2", "--date", "2026-12-25", "--at", "20:00", "--catalogue",
        ControlNamedCatalogue()},
       "",
       "Ev^[]2;x^G"},
  };
  for (const Row& r : rows) {
    for (bool utf8 : {true, false}) {
      RunResult got = RunSights(r.args, utf8);
      EXPECT_FALSE(HasRawControl(got.out)) << r.what;
      EXPECT_FALSE(HasRawControl(got.err)) << r.what;
      EXPECT_NE(got.err.find(r.wantErr), std::string::npos) << r.what << ": " << got.err;
      EXPECT_NE(got.out.find(r.wantOut), std::string::npos) << r.what << ": " << got.out;
      if (!r.wantErr.empty()) {
        EXPECT_EQ(got.code, 2) << r.what;
      }
    }
  }
  // In JSON the name is the catalogue's, its control bytes as JSON escapes.
  RunResult json = RunSights({"plan", "--position", "47.5 -5.2", "--date", "2026-12-25", "--at",
                              "20:00", "--json", "--catalogue", ControlNamedCatalogue()});
  EXPECT_EQ(json.code, 0) << json.err;
  EXPECT_FALSE(HasRawControl(json.out));
  EXPECT_NE(json.out.find(R"("name": "Ev\u001b]2;x\u0007")"), std::string::npos) << json.out;
}

TEST(Sights, TextInAsciiOutsideAUtf8LocaleAndTheBodiesInFrench) {
  const std::string sightsFile = WriteFile("round.txt",
                                           "position N 47°30.0′ W 5°12.0′\n"
                                           "œil 2.5\n"
                                           "2026-12-25 06:00:00 Moon LL 32°50′\n"
                                           "2026-12-25 06:01:00 Venus 15°50′\n"
                                           "2026-12-25 06:02:00 Jupiter 48°\n");
  const std::vector<std::string> plan = {"plan",       "--position", "47.5 -5.2", "--date",
                                         "2026-12-25", "--at",       "06:00"};
  const std::vector<std::string> reduce = {"reduce", sightsFile};
  struct Row {
    const std::vector<std::string>& args;
    bool utf8;
    std::vector<std::string> want;
  };
  const Row rows[] = {
      {plan, true, {"Vénus", "Lune", "Jupiter", "# N 47°30.0′ W 005°12.0′"}},
      {plan, false, {"Venus", "Lune", "Jupiter", "# N 47d30.0' W 005d12.0'", "Meilleurs groupes"}},
      {reduce, true, {"TU  Lune bord inférieur  Hs 32°50.0′", "TU  Vénus  Hs 15°50.0′", "σ"}},
      {reduce, false, {"TU  Lune bord inferieur  Hs 32d50.0'", "TU  Venus  Hs 15d50.0'", "sigma"}},
  };
  for (const Row& r : rows) {
    RunResult got = RunSights(r.args, r.utf8);
    EXPECT_EQ(got.code, 0) << got.err;
    if (!r.utf8) {
      EXPECT_TRUE(AllAscii(got.out)) << got.out;
      EXPECT_TRUE(AllAscii(got.err)) << got.err;
    }
    EXPECT_EQ(got.out.find("Moon"), std::string::npos) << got.out;
    for (const std::string& w : r.want) EXPECT_NE(got.out.find(w), std::string::npos) << w;
  }
  // JSON is UTF-8 in any locale, and keeps the names it has always had.
  std::vector<std::string> json = reduce;
  json.push_back("--json");
  RunResult got = RunSights(json, false);
  EXPECT_NE(got.out.find(R"("body": "Moon")"), std::string::npos) << got.out;
  EXPECT_NE(got.out.find(R"("body": "Venus")"), std::string::npos) << got.out;
}
