#include "console/screen.h"

#include <cstring>

namespace console {

Screen::Screen() {
  for (auto& r : rowText_) std::memset(r, ' ', Cols);
}

void Screen::ScrollUp() {
  std::memmove(cells_[0], cells_[1], sizeof(Cell) * Cols * (Rows - 1));
  std::memmove(rowText_[0], rowText_[1], Cols * (Rows - 1));
  for (int c = 0; c < Cols; ++c) cells_[Rows - 1][c] = Cell{' ', attr_};
  std::memset(rowText_[Rows - 1], ' ', Cols);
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
    rowText_[row_ - 1][col_ - 1] = b;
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
  for (auto& r : rowText_) std::memset(r, ' ', Cols);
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

std::string_view Screen::RowBytes(int row) const { return {rowText_[row - 1], Cols}; }

}  // namespace console
