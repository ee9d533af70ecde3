// The numeric field and the yes/no field.
#include <cstdint>
#include <string>
#include <vector>

#include "screenio/screenio.h"
#include "support/scripted_fixture.h"
#include "support/tones.h"

namespace {

using sxt_test::ToneEvent;
using namespace sxt_test;
using namespace sxt_test::keys;

// ErrorBeep begun 3 ms after a clock step's edge (the click before it took 3 ms).
constexpr ToneEvent Beep = BeepAfterClick;

constexpr int X0 = 20, Y0 = 7;
constexpr std::uint8_t Normal = 23;

class FieldsTest : public ScriptedTest {
 protected:
  void SetUp() override {
    console::SetTextAttr(Normal);
    console::ClrScr();
    console::GotoXY(X0, Y0);
  }
  // A fresh screen, no tones, the clock at noon, and the case's keys.
  void StartCase(const KeyList& keys) {
    SetUp();
    machine.ClearTones();
    machine.SetClockMs(12 * 3600 * 1000);
    Press(keys);
  }
};

TEST_F(FieldsTest, EditNumber) {
  struct Case {
    const char* name;
    std::string mask;
    double value;
    KeyList keys;
    double result;
    std::uint8_t code;
    std::string shown;  // the cells from the anchor after the edit
    int cursorOffset;   // the length of the accepted value's text
    std::vector<ToneEvent> tones;
  };
  // clang-format off
  const Case cases[] = {
      {"overwrite a signed value",
       "+90.0000", 45.5, Typed("-10", {Enter}), -10.5, 13, "-10.5000", 8, {Click}},
      {"above the maximum, edited again",
       "+90.0000", 45.5, Typed("95", {Enter, Ch('+'), Ch('4'), Ch('5'), Enter}), 45.5, 13,
       "+45.5000", 8, {Click, Beep, Click}},
      {"the maximum itself",
       "+90.0000", 0, Typed("+90.0000"), 90, 255, "+90.0000", 8, {Click}},
      {"just above the maximum, then brought down",
       "+90.0000", 0, Typed("+90.0001", {Right, Right, Right, Right, Right, Right, Right, Ch('0')}),
       90, 255, "+90.0000", 8, {Click, Beep, Click}},
      {"negative in a field without sign",
       "360.0000", 0, Typed(" -5", {Enter}), -5, 13, " -5.0000", 8, {Click}},
      {"Esc unchanged still reads the text",
       "+90.0000", 45.123456, {Esc}, 45.1235, 27, "+45.1235", 8, {Click}},
      {"an emptied field gives 0",
       "99", 7, {Del, Del, Enter}, 0, 13, " 0", 2, {Click}},
      {"exit keys pass through",
       "99", 7, {Down}, 7, 80, " 7", 2, {Click}},
      {"a mask that reads 0 refuses nothing",
       "+00.00", 5000, {Enter}, 5000, 13, "+5000.00", 8, {Click}},
      // The ninth cell keeps the last digit of the edited text.
      {"a wider stored value",
       "+90.0000", 100, {Enter, Ch('+'), Ch('0'), Ch('5'), Enter}, 50, 13, "+50.00000", 8,
       {Click, Beep, Click}},
      {"colour number",
       "255", 48, Typed("300012"), 12, 255, " 12", 3, {Click, Beep, Click}},
      {"typed decimals are read and rounded on display",
       "255", 0, Typed("2.7"), 2.7, 255, "  3", 3, {Click}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase(c.keys);
    double value = c.value;
    std::uint8_t code = 0;
    EXPECT_TRUE(screenio::EditNumber(c.mask, value, code).Ok());
    EXPECT_DOUBLE_EQ(value, c.result);
    EXPECT_EQ(int(code), int(c.code));
    EXPECT_EQ(machine.KeysLeft(), 0u);
    EXPECT_EQ(machine.Tones(), c.tones) << sxt_test::ToneText(machine.Tones());
    EXPECT_TRUE(CellsAre(X0, Y0, c.shown, Normal));
    EXPECT_EQ(console::TextAttr(), Normal);
    EXPECT_TRUE(CursorAt(X0 + c.cursorOffset, Y0));
  }
}

TEST_F(FieldsTest, AboveTheMaximumIsEditedAgain) {
  // "955.5000" is refused: the beep sounds and the same text is edited again,
  // in reverse colours, the cursor back on its first character.
  Press(Typed("95", {Enter}));
  double value = 45.5;
  std::uint8_t code = 0;
  EXPECT_THROW((void)screenio::EditNumber("+90.0000", value, code), sxt_test::ScriptExhausted);
  EXPECT_EQ(machine.Tones(), (std::vector<ToneEvent>{Click, Beep}))
      << sxt_test::ToneText(machine.Tones());
  EXPECT_TRUE(CellsAre(X0, Y0, "955.5000", 113));
  EXPECT_TRUE(CursorAt(X0, Y0));
}

// A value the field cannot hold stops it with the failure and leaves the run
// going. Where a program meets the failure (console::OrRunError), the run
// ends with the report at the cursor as the field left it.
TEST_F(FieldsTest, EditNumberFailsWithoutEndingTheRun) {
  struct Case {
    const char* name;
    std::string mask;
    double value;
    KeyList keys;
    int error;
    bool atAnchor;  // the field stopped with the cursor back on its first cell
  };
  const Case cases[] = {
      {"a stored value its format cannot show", "+90.0000", 3e9, {}, 207, true},
      {"typed digits beyond the six-byte real", std::string(45, ' '), 0,
       Typed(std::string(40, '9'), {Enter}), 205, false},
      {"an accepted value its format cannot show", std::string(12, ' '), 0,
       Typed("5000000000", {Enter}), 207, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase(c.keys);
    double value = c.value;
    std::uint8_t key = 0;
    console::Status status;
    EXPECT_EQ(ExitCodeOf([&] { status = screenio::EditNumber(c.mask, value, key); }), -1);
    EXPECT_EQ(status.Code(), c.error);
    EXPECT_EQ(machine.KeysLeft(), 0u);
    const int col = console::WhereX(), row = console::WhereY();
    if (c.atAnchor) {
      EXPECT_TRUE(CursorAt(X0, Y0));
    }

    EXPECT_EQ(ExitCodeOf([&] { console::OrRunError(status); }), c.error);
    // The text from the cursor on, wrapped at the row's end as the screen wraps it.
    const std::string from =
        machine.RowText(row).substr(static_cast<std::size_t>(col - 1)) + machine.RowText(row + 1);
    EXPECT_TRUE(from.starts_with("Runtime error " + std::to_string(c.error) + " at ")) << from;
  }
}

TEST_F(FieldsTest, AskYesNo) {
  struct Case {
    const char* name;
    std::uint8_t answer;
    KeyList keys;
    std::uint8_t result;
    std::uint8_t code;
    std::vector<ToneEvent> tones;
  };
  const Case cases[] = {
      {"typing n", 1, Typed("n"), 0, 255, {Click}},
      {"typing N", 1, Typed("N"), 0, 255, {Click}},
      {"typing o", 0, Typed("o"), 1, 255, {Click}},
      {"typing O", 0, Typed("O"), 1, 255, {Click}},
      {"Enter keeps yes", 1, {Enter}, 1, 13, {Click}},
      {"any non-zero answer is yes", 5, {Tab}, 1, 9, {Click}},
      {"Esc keeps no", 0, {Esc}, 0, 27, {Click}},
      {"a wrong letter beeps and the question goes on",
       1,
       Typed("xn"),
       0,
       255,
       {Click, Beep, Click}},
      {"a refused letter stays until replaced",
       1,
       Typed("x", {Enter, Esc, Ch('o')}),
       1,
       255,
       {Click, Beep, Click, Beep, Click, Beep, Click}},
      {"Del blanks the letter and the edit goes on", 0, {Del, Ch('o')}, 1, 255, {Click}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase(c.keys);
    std::uint8_t answer = c.answer;
    std::uint8_t code = 0;
    screenio::AskYesNo(answer, code);
    EXPECT_EQ(int(answer), int(c.result));
    EXPECT_EQ(int(code), int(c.code));
    EXPECT_EQ(machine.KeysLeft(), 0u);
    EXPECT_EQ(machine.Tones(), c.tones) << sxt_test::ToneText(machine.Tones());
    EXPECT_TRUE(CellsAre(X0, Y0, c.result ? "Oui" : "Non", Normal));
    EXPECT_TRUE(CursorAt(X0 + 3, Y0));
    EXPECT_EQ(console::TextAttr(), Normal);
  }
}

TEST_F(FieldsTest, AskYesNoShowsTheWordAndEditsItsLetter) {
  std::uint8_t answer = 1, code = 0;
  EXPECT_THROW(screenio::AskYesNo(answer, code), sxt_test::ScriptExhausted);
  EXPECT_TRUE(CellsAre(X0, Y0, "O", 113));
  EXPECT_TRUE(CellsAre(X0 + 1, Y0, "ui", Normal));
  EXPECT_TRUE(CursorAt(X0, Y0));
}

}  // namespace
