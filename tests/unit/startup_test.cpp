// The start-up sequence on scripted directories: each way it can stop, the
// lines file, the colour trial.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "starcat/starcat.h"
#include "support/startup_fixture.h"

namespace {

using namespace sxt_test;
using keys::Enter;
using keys::Esc;
using keys::Tab;

struct Place {
  int col, row;
  std::string text;
};

class StartUpScenario : public StartUpTest {
 protected:
  // Runs StartUp; its exit code, or -1 when it returned.
  int Run(const std::vector<std::string>& args, const KeyList& ks) {
    SetArgs(args);
    Press(ks);
    int code = -2;
    try {
      code = ExitCodeOf([] { startup::StartUp(); });
    } catch (const sxt_test::ScriptExhausted&) {
      ADD_FAILURE() << "the start-up asked for more keys";
    }
    return code;
  }
  bool ScreenBlank() const {
    for (int r = 1; r <= 25; ++r)
      if (machine.RowText(r) != std::string(80, ' ')) return false;
    return true;
  }
};

std::string Header(std::int32_t total) {
  std::string h(66, '\0');
  std::memcpy(h.data() + 3, &total, 4);
  h[8] = 'N';
  h[9] = 'd';
  std::fill(h.begin() + 10, h.end(), '\xCD');
  return h;
}

std::string LineRecord(char fill) { return std::string(66, fill); }

std::string Table(int i) {
  return std::string(reinterpret_cast<const char*>(startup::LineTable[i].Bytes), 66);
}

TEST_F(StartUpScenario, EachWayTheStartUpStops) {
  struct Row {
    const char* name;
    std::function<void()> setup;
    std::vector<std::string> args;
    KeyList keys;
    std::vector<Place> shown;
    int errorBeeps;
    std::vector<std::string> filesAfter;
  };
  auto usable = [] {
    WriteFile("STARS.SXT", UsableCatalogue());
    WriteFile("MEMOIRE.SXT", MemoryFile());
  };
  auto withoutMemory = [] { WriteFile("STARS.SXT", UsableCatalogue()); };
  const std::string interrupted = "  Programme interrompu";
  const std::string prompt = "faut-il le cr\202er par d\202faut ? ";
  const Row rows[] = {
      {"unknown parameter: help only, the catalogue is not looked for",
       [] {},
       {"bad"},
       {},
       {{1, 1, "Suite de navigation astronomique : r\202glage des couleurs (colorset)"},
        {1, 16, interrupted}},
       0,
       {}},
      {"catalogue missing",
       [] { WriteFile("MEMOIRE.SXT", MemoryFile()); },
       {},
       {},
       {{10, 5, "Le fichier STARS.SXT n'est pas accessible"}, {18, 8, interrupted}},
       1,
       {"MEMOIRE.SXT"}},
      {"catalogue behind a drive letter",
       usable,
       {"d:\\astro\\stars"},
       {},
       {{10, 5, "Le fichier D:\\ASTRO\\STARS.SXT n'est pas accessible"}, {18, 8, interrupted}},
       1,
       {"MEMOIRE.SXT", "STARS.SXT"}},
      {"catalogue of 60 records: no record 60",
       [] {
         WriteFile("STARS.SXT", NamedCatalogue(60, {{59, "Sirius"}}));
       },
       {},
       {},
       {{18, 5, "Fichier STARS.SXT inutilisable"}, {18, 8, interrupted}},
       2,
       {"STARS.SXT"}},
      {"record 60 begins with a lower-case s",
       [] {
         WriteFile("STARS.SXT", NamedCatalogue(61, {{60, "sirius"}}));
       },
       {},
       {},
       {{18, 5, "Fichier STARS.SXT inutilisable"}, {18, 8, interrupted}},
       1,
       {"STARS.SXT"}},
      {"record 60 has a 16-character name",
       [] {
         WriteFile("STARS.SXT", NamedCatalogue(61, {{60, "Sirius the star!"}}));
       },
       {},
       {},
       {{18, 5, "Fichier STARS.SXT inutilisable"}, {18, 8, interrupted}},
       1,
       {"STARS.SXT"}},
      {"memory file absent, answer Non",
       withoutMemory,
       {},
       Typed("n"),
       {{10, 5, "Le fichier MEMOIRE.SXT n'est pas accessible"},
        {18, 8, prompt + "Non" + interrupted}},
       1,
       {"STARS.SXT"}},
      {"memory file absent, Esc",
       withoutMemory,
       {},
       {Esc},
       {{10, 5, "Le fichier MEMOIRE.SXT n'est pas accessible"},
        {18, 8, prompt + "Non" + interrupted}},
       1,
       {"STARS.SXT"}},
      {"memory file cannot be created",
       withoutMemory,
       {"D:\\Astro\\Memoire"},
       Typed("o"),
       {{10, 5, "Le fichier D:\\ASTRO\\MEMOIRE.SXT n'est pas accessible"}, {18, 8, interrupted}},
       1,
       {"STARS.SXT"}},
  };
  for (const Row& row : rows) {
    for (const auto& name : Entries()) fs::remove_all(dir / name);
    formats::CloseStarCatalogue();
    std::memset(&formats::StarBuffer, 0, sizeof formats::StarBuffer);
    console::SetTextAttr(7);
    console::ClrScr();
    machine.ClearTones();

    row.setup();
    EXPECT_EQ(Run(row.args, row.keys), -1) << row.name;
    EXPECT_TRUE(startup::Interrupted) << row.name;
    EXPECT_EQ(startup::HelpShown, row.errorBeeps == 0) << row.name;
    for (const Place& p : row.shown)
      EXPECT_EQ(Printable(Text(p.col, p.row, static_cast<int>(p.text.size()))), Printable(p.text))
          << row.name << " at (" << p.col << "," << p.row << ")";
    EXPECT_EQ(ErrorBeeps(machine.Tones()), row.errorBeeps)
        << row.name << ": " << ToneText(machine.Tones());
    EXPECT_EQ(Entries(), row.filesAfter) << row.name;
    EXPECT_EQ(machine.KeysLeft(), 0u) << row.name;
  }
}

TEST_F(StartUpScenario, CompleteDirectoryCreatesTheLinesFileSilently) {
  WriteFile("STARS.SXT", UsableCatalogue());
  WriteFile("MEMOIRE.SXT", MemoryFile());
  ASSERT_EQ(Run({}, {}), -1);
  EXPECT_FALSE(startup::Interrupted);
  EXPECT_TRUE(ScreenBlank());
  EXPECT_TRUE(machine.Tones().empty()) << ToneText(machine.Tones());
  EXPECT_EQ(startup::CurrentStarName, "Vega");
  std::string want = Header(2) + Header(2);
  EXPECT_EQ(Printable(ReadFile("DROITES.SXT")), Printable(want));
  EXPECT_EQ(Table(0) + Table(1), want);
  EXPECT_EQ(startup::RecordTotal(startup::LineTable[0]), 2);
  EXPECT_GE(startup::LinesFile.Fd(), 0);
  EXPECT_EQ(ReadFile("MEMOIRE.SXT"), MemoryFile()) << "a complete file is not rewritten";
}

// A catalogue of the French list, as starcat makes it, at any date of its
// range: the start-up takes it.
TEST_F(StartUpScenario, TakesTheFrenchListThatStarcatWrites) {
  for (const std::string date : {"1900-01-01", "2026-12-25", "2199-12-31"}) {
    std::ostringstream out, err;
    starcat::Output io{out, err, true};
    ASSERT_EQ(
        starcat::Run({"starcat", "new", "--list", "french", "--date", date, "--force", "STARS.SXT"},
                     io),
        0)
        << err.str();
    WriteFile("MEMOIRE.SXT", MemoryFile());
    ASSERT_EQ(Run({}, {}), -1) << date;
    EXPECT_FALSE(startup::Interrupted) << date;
    EXPECT_TRUE(ScreenBlank()) << date;
    formats::CloseStarCatalogue();
  }
}

TEST_F(StartUpScenario, AnsweringOuiWritesTheDefaultFile) {
  WriteFile("STARS.SXT", UsableCatalogue());
  ASSERT_EQ(Run({}, Typed("o")), -1);
  EXPECT_FALSE(startup::Interrupted);
  EXPECT_TRUE(ScreenBlank());
  std::string want = MemoryFile(23, 31, 48, 60);
  // StoredReal16: 14:30:15.50 on the clock; StoredInt4: zero.
  want.replace(want.find("730563\r\n730563\r\n730563\r\n730563\r\n"), 32,
               "730563\r\n730563\r\n730563\r\n0\r\n");
  std::size_t at = 0;
  for (int i = 1; i < 22; ++i) at = want.find("\r\n", at) + 2;
  want.replace(at, 17, " 1.4504305556E+01");
  EXPECT_EQ(Printable(ReadFile("MEMOIRE.SXT")), Printable(want));
  EXPECT_EQ(startup::CurrentStarName, "Sirius");
}

TEST_F(StartUpScenario, CurrentStarBeyondTheCatalogueKeepsRecord60) {
  WriteFile("STARS.SXT", UsableCatalogue(100));
  WriteFile("MEMOIRE.SXT", MemoryFile(23, 31, 48, 200));
  ASSERT_EQ(Run({}, {}), -1);
  EXPECT_FALSE(startup::Interrupted);
  EXPECT_EQ(ErrorBeeps(machine.Tones()), 1);
  EXPECT_EQ(startup::CurrentStarName, "Sirius");
  EXPECT_TRUE(fs::exists("DROITES.SXT"));
}

TEST_F(StartUpScenario, LoadsTheLinesFileAndCorrectsItsCountInMemory) {
  struct Row {
    const char* name;
    std::int32_t total;
    int records;  // line records in the file after the header
    int loaded;   // records 1.. that reach the table
    std::int32_t totalAfter;
  };
  const Row rows[] = {
      {"header 5, 5 records in all", 5, 4, 4, 5},
      {"header 5, 3 records in all", 5, 2, 2, 3},
      {"header 1: only the header", 1, 3, 0, 1},
      {"header 257: 8-bit count 0", 257, 3, 0, 257},
      {"header 0: up to 255 records, the file has 300", 0, 299, 255, 0},
  };
  WriteFile("STARS.SXT", UsableCatalogue());
  WriteFile("MEMOIRE.SXT", MemoryFile());
  for (const Row& row : rows) {
    std::string file = Header(row.total);
    for (int i = 1; i <= row.records; ++i) file += LineRecord(static_cast<char>('a' + i % 26));
    WriteFile("DROITES.SXT", file);
    std::memset(startup::LineTable.data(), 0xEE, sizeof startup::LineTable);
    ASSERT_EQ(Run({}, {}), -1) << row.name;
    EXPECT_FALSE(startup::Interrupted) << row.name;
    EXPECT_EQ(startup::RecordTotal(startup::LineTable[0]), row.totalAfter) << row.name;
    for (int i = 1; i <= row.loaded; ++i)
      EXPECT_EQ(Table(i), LineRecord(static_cast<char>('a' + i % 26))) << row.name << " " << i;
    if (row.loaded == 0) {
      EXPECT_EQ(Table(1), Header(2)) << row.name << ": the template copy";
    }
    int next = std::max(row.loaded + 1, 2);
    if (next < startup::LineTableSize) {
      EXPECT_EQ(Table(next), std::string(66, '\xEE')) << row.name << ": read too far";
    }
    EXPECT_EQ(ReadFile("DROITES.SXT"), file) << row.name << ": the file is not changed";
  }
}

TEST_F(StartUpScenario, LinesFileShorterThanItsHeaderEnds100) {
  WriteFile("STARS.SXT", UsableCatalogue());
  WriteFile("MEMOIRE.SXT", MemoryFile());
  WriteFile("DROITES.SXT", Header(2).substr(0, 40));
  EXPECT_EQ(Run({}, {}), 100);
  EXPECT_TRUE(machine.RowText(1).starts_with("Runtime error 100 at "));
}

TEST_F(StartUpScenario, ColourTrialPasses) {
  struct Row {
    const char* name;
    KeyList keys;
    int normal, focus, title;
  };
  const Row rows[] = {
      {"Tab at the third field: one pass", {Enter, Enter, Tab}, 23, 48, 31},
      {"Enter at the third field: another pass", Typed("120", {Enter, Enter, Enter, Enter, Tab}),
       120, 48, 31},
      {"Esc at the first field: the others still run",
       {Esc, keys::Ch('0'), keys::Ch('1'), keys::Ch('5'), Tab},
       23,
       15,
       31},
      {"Esc at the third field ends the trial",
       {Enter, keys::Ch('0'), keys::Ch('0'), keys::Ch('7'), Esc},
       23,
       7,
       31},
  };
  WriteFile("STARS.SXT", UsableCatalogue());
  for (const Row& row : rows) {
    WriteFile("MEMOIRE.SXT", MemoryFile());
    console::SetTextAttr(7);
    ASSERT_EQ(Run({"c"}, row.keys), -1) << row.name;
    EXPECT_FALSE(startup::Interrupted) << row.name;
    EXPECT_EQ(machine.KeysLeft(), 0u) << row.name;
    const formats::ParamRecord& p = startup::ParamMemory;
    EXPECT_EQ(p.NormalAttr, row.normal) << row.name;
    EXPECT_EQ(p.FocusAttr, row.focus) << row.name;
    EXPECT_EQ(p.TitleAttr, row.title) << row.name;
    // The last palette screen was cleared in the NormalAttr in force then.
    EXPECT_EQ(machine.screen.At(1, 1).attr, row.normal) << row.name;
    std::string memory = ReadFile("MEMOIRE.SXT");
    EXPECT_EQ(LineOf(memory, 4) + " " + LineOf(memory, 5) + " " + LineOf(memory, 6),
              std::to_string(row.normal) + " " + std::to_string(row.title) + " " +
                  std::to_string(row.focus))
        << row.name << ": the trial always saves";
  }
}

TEST_F(StartUpScenario, ColourTrialScreen) {
  WriteFile("STARS.SXT", UsableCatalogue());
  WriteFile("MEMOIRE.SXT", MemoryFile());
  SetArgs({"c"});
  Press({Enter, Enter});
  EXPECT_THROW(startup::StartUp(), sxt_test::ScriptExhausted);
  EXPECT_TRUE(CellsAre({
      {25, 15, " Texte Normal   ", 23},
      {25, 17, " S\202lectionn\202    ", 48},
      {25, 19, " Texte r\202hauss\202 ", 31},
      {55, 15, " 23", 7},
      {55, 17, " 48", 7},
      {5, 10, "Choix des couleurs", 23},
  }));
  EXPECT_TRUE(CursorAt(55, 19));
}

}  // namespace
