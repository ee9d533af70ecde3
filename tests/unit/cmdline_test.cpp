// The command line: words as the platform gives them, how the start-up places
// them, the help text and the message for a file out of reach.
#include "console/cmdline.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/cp850.h"
#include "startup/startup.h"
#include "support/scripted_fixture.h"

namespace {

using sxt_test::Printable;

void SetArgs(std::vector<std::string> args) {
  args.insert(args.begin(), "colorset");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  console::SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

std::vector<std::string> Words() {
  std::vector<std::string> w;
  for (int i = 1; i <= console::ParamCount(); ++i) w.push_back(console::ParamStr(i));
  return w;
}

TEST(CommandLine, SplitsTheJoinedArgumentsAtBytesUpTo32AndConvertsToCp850) {
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> words;
  };
  const Row rows[] = {
      {{}, {}},
      {{"c"}, {"c"}},
      {{"a b", "\tc\x01", "d"}, {"a", "b", "c", "d"}},
      {{"", "  ", "x"}, {"x"}},
      {{"r\xC3\xA9p\\stars"}, {"r\202p\\stars"}},  // UTF-8 e acute -> CP850 0x82
      {{"\xE2\x82\xAC"}, {"?"}},                   // the euro sign has no CP850 byte
  };
  for (const Row& row : rows) {
    SetArgs(row.args);
    std::vector<std::string> got = Words();
    std::string shown;
    for (const auto& w : got) shown += "[" + Printable(w) + "]";
    EXPECT_EQ(got, row.words) << "words: " << shown;
  }
  SetArgs({"x"});
  EXPECT_EQ(console::ParamStr(0), "colorset");
  EXPECT_EQ(console::ParamStr(2), "");
  EXPECT_EQ(console::ParamStr(-1), "");
}

// A "?" that stands for a character CP850 lacks is told from a typed "?".
TEST(CommandLine, WordsWithoutACp850FormAreMarked) {
  SetArgs({"\xE2\x82\xAC\xE2\x82\xACstars", "??stars", "caf\xC3\xA9 a\xC0\x80"});
  ASSERT_EQ(Words(), (std::vector<std::string>{"??stars", "??stars", "caf\x82", "a??"}));
  EXPECT_FALSE(console::ParamHasCp850Form(1));
  EXPECT_TRUE(console::ParamHasCp850Form(2));
  EXPECT_TRUE(console::ParamHasCp850Form(3));
  EXPECT_FALSE(console::ParamHasCp850Form(4));
  EXPECT_TRUE(console::ParamHasCp850Form(0));
  EXPECT_TRUE(console::ParamHasCp850Form(5));
}

class ReadCommandLineTest : public sxt_test::ScriptedTest {
 protected:
  void Reset() {
    startup::ResetState();
    console::ClrScr();
  }
  int HelpCopiesOnScreen() const {
    int n = 0;
    for (int r = 1; r <= 25; ++r)
      if (machine.RowText(r).starts_with("NOTA: Le fichier Stars.SXT")) ++n;
    return n;
  }
};

TEST_F(ReadCommandLineTest, PlacesEachParameter) {
  struct Row {
    std::vector<std::string> args;
    const char* stars;
    const char* memory;
    const char* lines;
    bool colours;
    int helpCopies;
  };
  const Row rows[] = {
      {{}, "STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", false, 0},
      {{"c"}, "STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", true, 0},
      {{"C"}, "STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", true, 0},
      {{"-c"}, "STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", false, 1},
      {{"/C"}, "STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", false, 1},
      {{"CC"}, "STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", false, 1},
      {{"d:\\astro\\stars"}, "D:\\ASTRO\\STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", false, 0},
      {{"d:\\astro\\stars.sxt"}, "D:\\ASTRO\\STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", false, 0},
      {{"d:\\astro\\memoire"},
       "STARS.SXT",
       "D:\\ASTRO\\MEMOIRE.SXT",
       "D:\\ASTRO\\DROITES.SXT",
       false,
       0},
      {{"d:\\astro\\xmemoire"},
       "STARS.SXT",
       "D:\\ASTRO\\XMEMOIRE.SXT",
       "D:\\ASTRO\\XDROITES.SXT",
       false,
       0},
      {{"data/memoire.sxt"}, "STARS.SXT", "DATA/MEMOIRE.SXT", "DATA/DROITES.SXT", false, 0},
      {{"mystars"}, "MYSTARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", false, 0},
      {{"d:\\astro"}, "STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", false, 1},
      {{"x", "y"}, "STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", false, 2},
      {{"d:\\stars", "a:\\stars"}, "D:\\STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", false, 1},
      {{"d:\\stars", "x:\\d:\\stars"}, "X:\\D:\\STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", false, 0},
      {{"stars", "c", "memoire", "bad"}, "STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", true, 1},
      {{"r\xC3\xA9p\\stars"}, "R\202P\\STARS.SXT", "MEMOIRE.SXT", "DROITES.SXT", false, 0},
      // A second memory path gives up 11 characters where the current one starts.
      {{"a\\memoire", "b\\a\\memoire"},
       "STARS.SXT",
       "B\\A\\MEMOIRE.SXT",
       "B\\XTA\\DROITES.SXT",
       false,
       0},
  };
  for (const Row& row : rows) {
    std::string label;
    for (const auto& a : row.args) label += "[" + Printable(a) + "]";
    Reset();
    SetArgs(row.args);
    bool colours = startup::ReadCommandLine();
    EXPECT_EQ(startup::StarsPath, row.stars) << label;
    EXPECT_EQ(startup::MemoryPath, row.memory) << label;
    EXPECT_EQ(startup::LinesPath, row.lines) << label;
    EXPECT_EQ(colours, row.colours) << label;
    EXPECT_EQ(HelpCopiesOnScreen(), row.helpCopies) << label;
    EXPECT_EQ(startup::Interrupted, row.helpCopies > 0) << label;
    EXPECT_EQ(startup::HelpShown, row.helpCopies > 0) << label;
  }
  EXPECT_TRUE(machine.Tones().empty()) << sxt_test::ToneText(machine.Tones());
}

TEST_F(ReadCommandLineTest, HelpTextIsFifteenLinesInTheCurrentAttribute) {
  console::SetTextAttr(0x1E);
  console::ClrScr();
  console::GotoXY(1, 3);
  startup::ShowHelp();
  // The text as the user reads it, in UTF-8: one line a row, 15 rows.
  std::ifstream golden(SXT_SOURCE_DIR "/tests/golden/help.txt");
  ASSERT_TRUE(golden) << "tests/golden/help.txt";
  std::string utf8;
  int rows = 0;
  while (std::getline(golden, utf8)) {
    std::string line;
    ASSERT_TRUE(console::Utf8ToCp850(utf8, line)) << utf8;
    ASSERT_LE(line.size(), 80u) << utf8;
    EXPECT_TRUE(CellsAre(1, 3 + rows, line + std::string(80 - line.size(), ' '), 0x1E))
        << "help line " << rows + 1;
    ++rows;
  }
  EXPECT_EQ(rows, 15);
  for (int row = 8; row <= 10; ++row) {
    EXPECT_EQ(machine.RowText(row)[18], ':') << "row " << row;
    EXPECT_EQ(machine.RowText(row).substr(19, 2), "  ") << "row " << row;
    EXPECT_NE(machine.RowText(row)[21], ' ') << "row " << row;
  }
  EXPECT_TRUE(CursorAt(1, 18));
}

TEST_F(ReadCommandLineTest, NotAccessibleMessageClearsAndLeavesTheCursorForTheNextText) {
  console::Write("old text");
  console::SetTextAttr(0x17);
  startup::ReportNotAccessible("D:\\ASTRO\\MEMOIRE.SXT");
  EXPECT_TRUE(BlankArea(1, 1, 80, 4, 0x17));
  EXPECT_TRUE(
      CellsAre(1, 5, "         Le fichier D:\\ASTRO\\MEMOIRE.SXT n'est pas accessible ", 0x17));
  EXPECT_TRUE(BlankArea(1, 6, 80, 25, 0x17));
  EXPECT_TRUE(CursorAt(18, 8));
}

}  // namespace
