// The line editor: keys in; text, exit code, sounds, screen cells and cursor out.
#include <cstdint>
#include <string>
#include <vector>

#include "screenio/screenio.h"
#include "support/scripted_fixture.h"
#include "support/tones.h"

namespace {

using console::Key;
using sxt_test::ToneEvent;
using namespace sxt_test;
using namespace sxt_test::keys;

// ErrorBeep on the scripted clock (10 ms steps), begun at a step's edge.
constexpr ToneEvent Beep = BeepAtEdge;

constexpr int X0 = 10, Y0 = 5;

constexpr Key PasteBegin{0, console::ScanPasteBegin};
constexpr Key PasteEnd{0, console::ScanPasteEnd};

class EditLineTest : public ScriptedTest {
 protected:
  // Places the cursor at the anchor in attr, runs the edit over keys.
  void Edit(std::string& text, std::uint8_t& code, std::uint8_t attr, const KeyList& ks) {
    console::SetTextAttr(attr);
    console::GotoXY(X0, Y0);
    Press(ks);
    code = 0;
    screenio::EditLine(text, code);
  }
};

TEST_F(EditLineTest, KeySequences) {
  struct Case {
    const char* name;
    std::string entry;
    KeyList keys;
    std::string text;
    std::uint8_t code;
    std::vector<ToneEvent> tones;
    std::size_t keysLeft = 0;
  };
  // clang-format off
  const Case cases[] = {
      {"typing fills a two-character field", " 7", Typed("42"), "42", 255, {Click}},
      {"insert, Del, Backspace", "abc", {Ins, Ch('x'), Del, Backspace, Enter}, "b  ", 13, {Click}},
      {"typing a whole field ends on its last character",
       "abc", Typed("xyzw"), "xyz", 255, {Click}, 1},
      {"insert at the last position replaces it",
       "abc", {Right, Right, Ins, Ch('z')}, "abz", 255, {Click}},
      {"insert in the middle drops the last", "abcd", {Right, Ins, Ch('x'), Enter}, "axbc", 13,
       {Click}},
      {"Ins twice is overwrite again", "abc", {Ins, Ins, Ch('x'), Enter}, "xbc", 13, {Click}},
      {"Left at the first position", "abc", {Left}, "abc", 75, {Click}},
      {"Left inside moves, then at the first ends", "abc", {Right, Left, Left}, "abc", 75, {Click}},
      {"Right at the last position", "abc", {Right, Right, Right}, "abc", 77, {Click}},
      {"Backspace at the first position beeps", "abc", {Backspace, Enter}, "abc", 13,
       {Beep, Click}},
      {"Backspace deletes left of the cursor",
       "abcd", {Right, Right, Backspace, Enter}, "acd ", 13, {Click}},
      {"Del at the first position", "abcd", {Del, Tab}, "bcd ", 9, {Click}},
      {"Del at the last position", "abc", {Right, Right, Del, Enter}, "ab ", 13, {Click}},
      {"Esc restores and goes to the first position",
       "abc", {Right, Ch('x'), Esc, Ch('y'), Enter}, "ybc", 13, {Click}},
      {"second Esc ends", "abc", {Ch('x'), Esc, Esc}, "abc", 27, {Click}},
      {"Esc on a text changed back by hand ends at once",
       "abc", {Ch('x'), Left, Ch('a'), Esc}, "abc", 27, {Click}},
      {"Esc after Ins alone ends at once", "abc", {Ins, Esc}, "abc", 27, {Click}},
      {"code page 850 letters are characters",
       "abc", {Ch('\x82'), Ch('\xFF'), Enter}, "\x82\xFF" "c", 13, {Click}},
      {"control characters, F1, F10, Alt keys, scan 0 beep",
       "ab", {Ch('\x01'), F1, F10, Key{0, 30}, Key{0, 0}, Enter}, "ab", 13,
       {Beep, Beep, Beep, Beep, Beep, Click}},
      {"Enter", "ab", {Enter}, "ab", 13, {Click}},
      {"Tab", "ab", {Tab}, "ab", 9, {Click}},
      {"Shift-Tab", "ab", {ShiftTab}, "ab", 15, {Click}},
      {"Home", "ab", {Home}, "ab", 71, {Click}},
      {"Up", "ab", {Up}, "ab", 72, {Click}},
      {"PgUp", "ab", {PgUp}, "ab", 73, {Click}},
      {"scan 74", "ab", {Key{0, 74}}, "ab", 74, {Click}},
      {"scan 76", "ab", {Key{0, 76}}, "ab", 76, {Click}},
      {"scan 78", "ab", {Key{0, 78}}, "ab", 78, {Click}},
      {"End", "ab", {End}, "ab", 79, {Click}},
      {"Down", "ab", {Down}, "ab", 80, {Click}},
      {"PgDn", "ab", {PgDn}, "ab", 81, {Click}},
      {"scan 84 beeps", "ab", {Key{0, 84}, Enter}, "ab", 13, {Beep, Click}},
      {"a character code wins over a scan code", "ab", {Key{'x', 83}, Key{9, 15}}, "xb", 9,
       {Click}},
      {"empty field, a character", "", Typed("a"), "", 255, {Click}},
      {"empty field, Del", "", {Del}, " ", 255, {Click}},
      {"empty field, Esc", "", {Esc}, "", 255, {Click}},
      {"empty field, Left", "", {Left}, "", 255, {Click}},
      {"empty field, Backspace beeps", "", {Backspace}, "", 255, {Beep, Click}},
      // A paste is one edit of the field.
      {"a paste fills the field, the rest dropped with one beep",
       "abc", {PasteBegin, Ch('x'), Ch('y'), Ch('z'), Ch('w'), Ch('v'), PasteEnd, Enter}, "xyz", 13,
       {Beep, Click}},
      {"a paste that just fits neither beeps nor ends the field",
       " 7", {PasteBegin, Ch('4'), Ch('2'), PasteEnd, Enter}, "42", 13, {Click}},
      {"after a paste the cursor stays on the last position",
       "abc", {PasteBegin, Ch('x'), Ch('y'), Ch('z'), PasteEnd, Ch('q')}, "xyq", 255, {Click}},
      {"a paste from the cursor, undone whole by Esc",
       "abcd", {Right, PasteBegin, Ch('x'), Ch('y'), PasteEnd, Esc, Enter}, "abcd", 13, {Click}},
      {"a paste in insert mode", "abcd", {Right, Ins, PasteBegin, Ch('x'), Ch('y'), PasteEnd, Enter},
       "axyb", 13, {Click}},
      {"what is no character in a paste: dropped, one beep for the paste",
       "abcd", {PasteBegin, Ch('x'), Key{0, 0}, F1, Ch('\x01'), Ch('y'), PasteEnd, Enter}, "xycd", 13,
       {Beep, Click}},
      {"each paste beeps once", "ab",
       {PasteBegin, Ch('x'), Ch('y'), Ch('z'), Ch('z'), PasteEnd, PasteBegin, Ch('q'), Ch('r'), PasteEnd, Enter},
       "xq", 13, {Beep, Beep, Click}},
      {"an empty field takes no paste and goes on", "",
       {PasteBegin, Ch('a'), Ch('b'), PasteEnd, Ch('c')}, "", 255, {Beep, Click}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine.ClearTones();
    machine.SetClockMs(12 * 3600 * 1000);
    console::ClrScr();
    std::string text = c.entry;
    std::uint8_t code = 0;
    Edit(text, code, 23, c.keys);
    EXPECT_EQ(text, c.text) << Printable(text);
    EXPECT_EQ(int(code), int(c.code));
    EXPECT_EQ(machine.Tones(), c.tones) << sxt_test::ToneText(machine.Tones());
    EXPECT_EQ(machine.KeysLeft(), c.keysLeft);
    EXPECT_TRUE(CellsAre(X0, Y0, c.text, 23));
    EXPECT_TRUE(CursorAt(X0 + static_cast<int>(c.text.size()), Y0));
    EXPECT_EQ(console::TextAttr(), 23);
    while (machine.KeysLeft() > 0) console::ReadKey();
  }
}

// While it waits for a key the field stands at the anchor in the edit
// attribute, the cursor on the working position, the caller's text untouched.
TEST_F(EditLineTest, FieldWhileEditing) {
  struct Case {
    std::uint8_t attr;
    std::uint8_t editAttr;
    std::uint8_t endAttr;
  };
  const Case cases[] = {{7, 112, 7}, {23, 113, 23},  {31, 113, 31},
                        {48, 3, 48}, {151, 121, 23}, {0xFF, 0x7F, 0x7F}};
  for (const Case& c : cases) {
    SCOPED_TRACE("attr " + std::to_string(c.attr));
    console::SetTextAttr(0x07);
    console::ClrScr();
    std::string text = "abcd";
    std::uint8_t code = 0;
    try {
      Edit(text, code, c.attr, {Right, Ch('x'), Right});
      ADD_FAILURE() << "the edit ended";
    } catch (const sxt_test::ScriptExhausted&) {
    }
    EXPECT_TRUE(CellsAre(X0, Y0, "axcd", c.editAttr));
    EXPECT_TRUE(CursorAt(X0 + 3, Y0));
    EXPECT_EQ(text, "abcd");
    EXPECT_EQ(console::TextAttr(), c.editAttr);

    // The blink bit does not come back.
    console::GotoXY(X0, Y0);
    console::SetTextAttr(c.attr);
    machine.Press(Enter);
    screenio::EditLine(text, code);
    EXPECT_TRUE(CellsAre(X0, Y0, "abcd", c.endAttr));
    EXPECT_EQ(console::TextAttr(), c.endAttr);
  }
}

TEST_F(EditLineTest, CellsAroundTheFieldStayUntouched) {
  console::GotoXY(1, Y0);
  console::Write(std::string(80, '.'));
  std::string text = "abc";
  std::uint8_t code = 0;
  Edit(text, code, 23, {Del, Del, Ins, Ch('q'), Enter});
  EXPECT_EQ(machine.RowText(Y0), std::string(9, '.') + "qc " + std::string(68, '.'));
}

}  // namespace
