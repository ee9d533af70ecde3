#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using console::Cell;
using console::Screen;

void ExpectCursor(const Screen& s, int col, int row) {
  EXPECT_EQ(s.Col(), col);
  EXPECT_EQ(s.Row(), row);
}

TEST(Screen, WritesEveryByteAsAGlyphAndWrapsAfterColumn80) {
  Screen s;
  s.SetAttr(0x1E);
  s.GotoXY(78, 3);
  s.Write("a\nbc");
  EXPECT_EQ(s.At(78, 3), (Cell{'a', 0x1E}));
  EXPECT_EQ(s.At(79, 3), (Cell{'\n', 0x1E}));
  EXPECT_EQ(s.At(80, 3), (Cell{'b', 0x1E}));
  EXPECT_EQ(s.At(1, 4), (Cell{'c', 0x1E}));
  ExpectCursor(s, 2, 4);
  EXPECT_EQ(s.RowText(4).substr(0, 2), "c ");
}

// Each way of passing row 25 scrolls up one row, the new row blank in the
// current attribute, and leaves the cursor at column 1 or after the text.
TEST(Screen, ScrollsPastRow25InTheCurrentAttribute) {
  struct Row {
    const char* what;
    int col;
    void (*act)(Screen&);
    int wantCol;
    const char* row24;  // start of row 24 after the scroll
    const char* row25;  // start of row 25 after the scroll
  };
  const Row rows[] = {
      {"write at (80,25)", 80, [](Screen& s) { s.Write("z"); }, 1, "last", ""},
      {"wrap on row 25", 79, [](Screen& s) { s.Write("xyz"); }, 2, "last", "z"},
      {"EndLine on row 25", 5, [](Screen& s) { s.EndLine(); }, 1, "last", ""},
  };
  for (const Row& r : rows) {
    Screen s;
    s.Write("top");
    s.GotoXY(1, 25);
    s.Write("last");
    s.SetAttr(0x4F);
    s.GotoXY(r.col, 25);
    r.act(s);
    SCOPED_TRACE(r.what);
    EXPECT_EQ(s.RowText(1).substr(0, 3), "   ");
    EXPECT_EQ(s.RowText(24).substr(0, 4), r.row24);
    EXPECT_EQ(s.At(1, 24).attr, 7);
    std::string row25(r.row25);
    EXPECT_EQ(s.RowText(25), row25 + std::string(80 - row25.size(), ' '));
    EXPECT_EQ(s.At(80, 25), (Cell{' ', 0x4F}));
    ExpectCursor(s, r.wantCol, 25);
  }
}

TEST(Screen, EndLineAboveRow25MovesDownOnly) {
  Screen s;
  s.GotoXY(40, 7);
  s.EndLine();
  ExpectCursor(s, 1, 8);
  EXPECT_EQ(s.At(40, 7), (Cell{' ', 7}));
}

TEST(Screen, ClearFillsWithTheCurrentAttributeAndHomesTheCursor) {
  Screen s;
  s.Write("text");
  s.SetAttr(0x4F);
  s.GotoXY(10, 10);
  s.Clear();
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(s.At(col, row), (Cell{' ', 0x4F})) << col << "," << row;
  EXPECT_EQ(s.RowText(1), std::string(80, ' '));
  ExpectCursor(s, 1, 1);
}

TEST(Screen, GotoXYOutsideTheScreenIsIgnored) {
  const int outside[][2] = {{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}};
  for (auto [col, row] : outside) {
    Screen s;
    s.GotoXY(7, 9);
    s.GotoXY(col, row);
    ExpectCursor(s, 7, 9);
  }
  Screen s;
  s.GotoXY(80, 25);
  ExpectCursor(s, 80, 25);
}

TEST(Screen, ForegroundAndBackground) {
  struct Row {
    std::uint8_t attr;
    bool foreground;
    std::uint8_t value;
    std::uint8_t want;
  };
  const Row rows[] = {
      {0x17, true, 0x0E, 0x1E},   // background kept
      {0x97, true, 0x0E, 0x1E},   // blink cleared
      {0x17, true, 0x1F, 0x1F},   // only 4 bits of foreground
      {0x17, false, 4, 0x47},     // foreground kept
      {0x97, false, 2, 0xA7},     // blink kept
      {0x17, false, 0x0B, 0x37},  // only 3 bits of background
  };
  for (const Row& r : rows) {
    Screen s;
    s.SetAttr(r.attr);
    if (r.foreground)
      s.SetForeground(r.value);
    else
      s.SetBackground(r.value);
    EXPECT_EQ(s.Attr(), r.want) << "attr " << int(r.attr) << (r.foreground ? " fg " : " bg ")
                                << int(r.value);
  }
}

// A row's used length ends at its last cell that shows something: NUL
// bytes count as blanks, any other byte (control bytes are glyphs) does not.
TEST(Screen, UsedLengthAndRowText) {
  struct Row {
    int col;
    std::string text;
    int want;
  };
  const Row rows[] = {
      {1, "", 0},
      {1, "abc", 3},
      {5, "x  ", 5},
      {1, std::string("ab\0\0 ", 5), 2},
      {3, "\x01", 3},
      {80, "z", 80},
      {78, std::string(" \0 ", 3), 0},
  };
  for (const Row& r : rows) {
    Screen s;
    s.GotoXY(r.col, 7);
    s.Write(r.text);
    EXPECT_EQ(s.UsedLength(7), r.want) << r.col << " [" << r.text << "]";
    std::string want(80, ' ');
    want.replace(static_cast<std::size_t>(r.col - 1), r.text.size(), r.text);
    EXPECT_EQ(s.RowText(7), want.substr(0, 80)) << r.col << " [" << r.text << "]";
    EXPECT_EQ(s.UsedLength(6), 0) << r.col << " [" << r.text << "]";
  }
}

TEST(Screen, GenerationMovesWithEveryChange) {
  Screen s;
  auto g = s.Generation();
  s.Write("x");
  EXPECT_GT(s.Generation(), g);
  g = s.Generation();
  s.GotoXY(3, 3);
  EXPECT_GT(s.Generation(), g);
  g = s.Generation();
  s.EndLine();
  EXPECT_GT(s.Generation(), g);
  g = s.Generation();
  s.Clear();
  EXPECT_GT(s.Generation(), g);
}

}  // namespace
