// The virtual 80x25 PC text screen: the single truth of what is displayed.
// Pure data and rules (wrap, scroll, clear); no I/O.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

constexpr int Cols = 80;
constexpr int Rows = 25;

// One screen cell: a code page 850 byte and its colour attribute
// (low 4 bits foreground, bits 4-6 background, bit 7 blink).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  Screen();

  // Writes bytes at the cursor in the current attribute. Every byte is a glyph
  // (control bytes included); after column 80 the cursor goes to column 1 of the
  // next row, and past row 25 the screen scrolls up one row.
  void Write(std::string_view bytes);
  // Carriage return and line feed: column 1 of the next row, scrolling at row 25.
  void EndLine();
  // Every cell becomes a blank in the current attribute; cursor to (1, 1).
  void Clear();
  // Column 1..80, row 1..25; values outside are ignored, as on the PC.
  void GotoXY(int col, int row);

  int Col() const { return col_; }
  int Row() const { return row_; }
  std::uint8_t Attr() const { return attr_; }
  void SetAttr(std::uint8_t a) { attr_ = a; }
  // Foreground 0..15 (blink bit cleared), background 0..7.
  void SetForeground(std::uint8_t fg) { attr_ = (attr_ & 0x70) | (fg & 0x0F); }
  void SetBackground(std::uint8_t bg) { attr_ = (attr_ & 0x8F) | ((bg & 0x07) << 4); }

  // Cells change only through the operations above, each of which moves
  // the generation.
  const Cell& At(int col, int row) const { return cells_[row - 1][col - 1]; }

  // Text of one row (1-based) as raw CP850 bytes, 80 long.
  std::string RowText(int row) const;
  // Length of the row (1-based) up to its last cell that is not blank
  // (0x00 or a space): 0 for an empty row.
  int UsedLength(int row) const;

  // Bumped by every change; lets a front end skip redrawing an unchanged screen.
  std::uint64_t Generation() const { return generation_; }

 private:
  void ScrollUp();
  void NextLine();
  Cell cells_[Rows][Cols];
  int col_ = 1;
  int row_ = 1;
  std::uint8_t attr_ = 7;
  std::uint64_t generation_ = 0;
};

}  // namespace console
