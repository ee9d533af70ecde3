// The colour set-up program: selection movement, the chooser screen, the
// whole run and its save.
#include "colorset/colorset.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/startup_fixture.h"

namespace {

using namespace sxt_test;
using keys::Down;
using keys::Enter;
using keys::Esc;

TEST(MoveSelection, FollowsTheKeyTable) {
  struct Row {
    std::uint8_t key, index, indexAfter;
    bool beep;
  };
  const Row rows[] = {
      {9, 0, 1, false},  {13, 1, 2, false}, {77, 2, 0, false}, {80, 2, 0, false},
      {15, 0, 2, false}, {72, 1, 0, false}, {75, 0, 2, false}, {71, 2, 0, false},
      {73, 1, 0, false}, {79, 0, 2, false}, {81, 1, 2, false}, {27, 1, 1, false},
      {255, 1, 1, true}, {74, 2, 2, true},  {76, 0, 0, true},  {78, 1, 1, true},
  };
  colorset::ColourItemList list;
  list.items.resize(3);
  for (const Row& row : rows) {
    sxt_test::ScriptedPlatform machine;
    console::Install(machine);
    std::uint8_t key = row.key, index = row.index;
    colorset::MoveSelection(key, index, list);
    EXPECT_EQ(index, row.indexAfter) << "key " << int(row.key) << " at " << int(row.index);
    EXPECT_EQ(key, row.key) << "key " << int(row.key);
    EXPECT_EQ(ErrorBeeps(machine.Tones()), row.beep ? 1 : 0) << "key " << int(row.key);
  }
  colorset::ColourItemList one;
  one.items.resize(1);
  std::uint8_t key = 80, index = 0;
  colorset::MoveSelection(key, index, one);
  EXPECT_EQ(index, 0);
}

class ColorsetRun : public StartUpTest {
 protected:
  ColorsetRun() {
    WriteFile("STARS.SXT", UsableCatalogue());
    WriteFile("MEMOIRE.SXT", MemoryFile());
  }
  int RunProgram(const KeyList& ks) {
    Press(ks);
    return ExitCodeOf([] { colorset::Run(); });
  }
};

TEST_F(ColorsetRun, ChooserScreen) {
  EXPECT_THROW(RunProgram({}), sxt_test::ScriptExhausted);
  EXPECT_TRUE(CellsAre({
      {8, 2, "   0", 0},
      {68, 9, " 127", 127},
      {5, 10, "Choix des couleurs", 7},
      {25, 15, "Texte Normal", 23},
      {25, 16, "Titres      ", 31},
      {25, 17, "Focus       ", 48},
      {55, 16, " 31", 31},
      {55, 17, " 48", 48},
      {5, 25, "Esc pour terminer", 7},
  }));
  EXPECT_TRUE(BlankArea(1, 11, 80, 14, 7));
  EXPECT_TRUE(CursorAt(55, 15));
}

TEST_F(ColorsetRun, ChangingOneColourThenEscSavesIt) {
  // Down leaves Texte Normal for Titres; typing the field full stores 79, beeps
  // and edits Titres again; Esc ends the chooser.
  ASSERT_EQ(RunProgram({Down, keys::Ch('0'), keys::Ch('7'), keys::Ch('9'), Esc}), -1);
  EXPECT_EQ(machine.KeysLeft(), 0u);
  std::string memory = ReadFile("MEMOIRE.SXT");
  EXPECT_EQ(LineOf(memory, 4), "23");
  EXPECT_EQ(LineOf(memory, 5), "79");
  EXPECT_EQ(LineOf(memory, 6), "48");
  EXPECT_EQ(Printable(memory), Printable(MemoryFile(23, 79, 48))) << "the rest is unchanged";
  EXPECT_EQ(ErrorBeeps(machine.Tones()), 1) << ToneText(machine.Tones());
  ASSERT_FALSE(machine.Tones().empty());
  EXPECT_EQ(machine.Tones().back().hz, 1000u);
  EXPECT_TRUE(BlankArea(1, 1, 80, 11, 7));
  EXPECT_TRUE(CellsAre(
      1, 12, std::string(26, ' ') + "Sauvegarde des parametres " + std::string(28, ' '), 7));
  EXPECT_TRUE(BlankArea(1, 13, 80, 25, 7));
}

TEST_F(ColorsetRun, InterruptedStartUpEndsAtOnce) {
  fs::remove("MEMOIRE.SXT");
  ASSERT_EQ(RunProgram(Typed("n")), -1);
  EXPECT_FALSE(fs::exists("MEMOIRE.SXT"));
  EXPECT_FALSE(fs::exists("DROITES.SXT"));
  EXPECT_EQ(Text(18, 8, 33).substr(30), "Non");
}

// The directory of the parameter memory vanishes while the chooser runs.
class VanishingDirectory : public sxt_test::ScriptedPlatform {
 public:
  std::function<void()> atFirstKey;
  console::Key ReadKey() override {
    if (atFirstKey) {
      atFirstKey();
      atFirstKey = nullptr;
    }
    return ScriptedPlatform::ReadKey();
  }
};

TEST_F(ColorsetRun, FinalSaveThatCannotCreateTheFileIsReported) {
  fs::create_directory("sub");
  fs::rename("MEMOIRE.SXT", "sub/memoire.sxt");
  VanishingDirectory vanishing;
  console::Install(vanishing);
  vanishing.atFirstKey = [] { fs::rename("sub", "gone"); };
  vanishing.Press(Esc);
  SetArgs({"sub/memoire"});
  int code = ExitCodeOf([] { colorset::Run(); });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(std::string(vanishing.screen.RowText(5).substr(9, 47)),
            "Le fichier SUB/MEMOIRE.SXT n'est pas accessible");
  EXPECT_EQ(vanishing.screen.Col(), 18);
  EXPECT_EQ(vanishing.screen.Row(), 8);
  EXPECT_EQ(ReadFile("gone/memoire.sxt"), MemoryFile()) << "the old file stays whole";
  EXPECT_TRUE(fs::exists("gone/DROITES.SXT"));
}

}  // namespace
