// The palette screen and the colour picker.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "screenio/screenio.h"
#include "support/scripted_fixture.h"
#include "support/tones.h"

namespace {

using sxt_test::ToneEvent;
using namespace sxt_test;
using namespace sxt_test::keys;

constexpr ToneEvent Beep = BeepAfterClick;

class PaletteTest : public ScriptedTest {};

TEST_F(PaletteTest, ShowPalette) {
  // Leftovers that the clear must remove.
  console::SetTextAttr(0x4E);
  console::GotoXY(1, 1);
  for (int i = 0; i < 24; ++i) console::Write(std::string(80, '#'));

  console::SetTextAttr(23);
  console::GotoXY(40, 12);
  screenio::ShowPalette();

  for (int n = 0; n < 128; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%4d", n);
    EXPECT_TRUE(CellsAre(8 + 4 * (n % 16), 2 + n / 16, number, static_cast<std::uint8_t>(n)))
        << "attribute " << n;
  }
  EXPECT_TRUE(BlankArea(1, 1, 80, 1, 23));
  EXPECT_TRUE(BlankArea(1, 2, 7, 9, 23));
  EXPECT_TRUE(BlankArea(72, 2, 80, 9, 23));
  EXPECT_TRUE(BlankArea(1, 10, 4, 10, 23));
  EXPECT_TRUE(CellsAre(5, 10, "Choix des couleurs", 23));
  EXPECT_TRUE(BlankArea(23, 10, 80, 10, 23));
  EXPECT_TRUE(BlankArea(1, 11, 80, 24, 23));
  EXPECT_TRUE(BlankArea(1, 25, 4, 25, 23));
  EXPECT_TRUE(CellsAre(5, 25, "[Return] pour essayer, [Tab] pour valider", 23));
  EXPECT_TRUE(BlankArea(46, 25, 80, 25, 23));
  EXPECT_EQ(console::TextAttr(), 23);
  EXPECT_TRUE(CursorAt(46, 25));
}

TEST_F(PaletteTest, PickColour) {
  struct Case {
    const char* name;
    std::uint8_t rowOffset;
    std::uint8_t attr;
    KeyList keys;
    std::uint8_t result;
    std::uint8_t code;
    std::string field;
    std::vector<ToneEvent> tones;
  };
  // clang-format off
  const Case cases[] = {
      {"a new number", 4, 31, Typed(" 48"), 48, 255, " 48", {Click}},
      {"Enter keeps the value", 6, 23, {Enter}, 23, 13, " 23", {Click}},
      {"Tab", 8, 112, {Tab}, 112, 9, "112", {Click}},
      {"above 255 is refused", 8, 7, Typed("300012"), 12, 255, " 12", {Click, Beep, Click}},
      {"0 is black on black", 4, 31, Typed("  0"), 0, 255, "  0", {Click}},
      {"-1 keeps its low 8 bits", 0, 31, Typed(" -1"), 255, 255, " -1", {Click}},
      {"-9 gives 247", 2, 31, Typed(" -9"), 247, 255, " -9", {Click}},
      {"a fraction is truncated", 0, 31, Typed("2.7"), 2, 255, "  3", {Click}},
      {"Esc restores the entry value", 6, 48, {Ch('1'), Esc, Esc}, 48, 27, " 48", {Click}},
  };
  // clang-format on
  const std::string label = "Texte normal";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::SetTextAttr(23);
    console::ClrScr();
    machine.ClearTones();
    machine.SetClockMs(12 * 3600 * 1000);
    Press(c.keys);
    std::uint8_t attr = c.attr;
    std::uint8_t rowKey = c.rowOffset;
    EXPECT_TRUE(screenio::PickColour(label, attr, rowKey).Ok());
    const int row = c.rowOffset + 11;
    EXPECT_EQ(int(attr), int(c.result));
    EXPECT_EQ(int(rowKey), int(c.code));
    EXPECT_EQ(machine.KeysLeft(), 0u);
    EXPECT_EQ(machine.Tones(), c.tones) << sxt_test::ToneText(machine.Tones());
    EXPECT_TRUE(CellsAre(25, row, label, c.result));
    EXPECT_TRUE(BlankArea(37, row, 54, row, 23));
    EXPECT_TRUE(CellsAre(55, row, c.field, 7));
    EXPECT_EQ(console::TextAttr(), c.result);
    EXPECT_TRUE(CursorAt(1, row + 1));
  }
}

TEST_F(PaletteTest, SampleDuringTheEditShowsTheEntryColour) {
  console::SetTextAttr(23);
  console::ClrScr();
  std::uint8_t attr = 31, rowKey = 8;
  EXPECT_THROW((void)screenio::PickColour("Titres", attr, rowKey), sxt_test::ScriptExhausted);
  EXPECT_TRUE(CellsAre(25, 19, "Titres", 31));
  EXPECT_TRUE(CellsAre(55, 19, " 31", 0x70));  // the field in reverse of 7
  EXPECT_TRUE(CursorAt(55, 19));
}

}  // namespace
