#include "console/screen.h"

#include <cstring>

#include "console/glyphs.h"

namespace console {

Screen::Screen() = default;

void Screen::ScrollUp() {
  std::memmove(cells_[0], cells_[1], sizeof(Cell) * Cols * (Rows - 1));
  for (int c = 0; c < Cols; ++c) cells_[Rows - 1][c] = Cell{' ', attr_};
}

void Screen::NextLine() {
  col_ = 1;
  if (row_ == Rows)
    ScrollUp();
  else
    ++row_;
}

void Screen::Write(std::string_view bytes) {
  for (char b : bytes) {
    cells_[row_ - 1][col_ - 1] = Cell{static_cast<std::uint8_t>(b), attr_};
    if (col_ == Cols)
      NextLine();
    else
      ++col_;
  }
  ++generation_;
}

void Screen::EndLine() {
  NextLine();
  ++generation_;
}

void Screen::Clear() {
  for (auto& r : cells_)
    for (auto& c : r) c = Cell{' ', attr_};
  col_ = 1;
  row_ = 1;
  ++generation_;
}

void Screen::GotoXY(int col, int row) {
  if (col < 1 || col > Cols || row < 1 || row > Rows) return;
  col_ = col;
  row_ = row;
  ++generation_;
}

std::string Screen::RowText(int row) const {
  std::string text(Cols, ' ');
  for (int c = 0; c < Cols; ++c) text[c] = static_cast<char>(cells_[row - 1][c].ch);
  return text;
}

int Screen::UsedLength(int row) const {
  int end = Cols;
  while (end > 0 && IsBlank(cells_[row - 1][end - 1].ch)) --end;
  return end;
}

}  // namespace console
