// The reference of the benchmark: the least a ncursesw program does to show
// an 80x25 screen and read keys. It fills the screen with text, draws it once
// and waits for a key. Each key other than "q" is echoed in reverse colours at
// the cursor, which then moves one cell right: one changed cell and one cursor
// move, drawn by ncursesw's refresh. "q" ends it.
#include <clocale>

#include "bench/curses_wide.h"

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  nonl();
  start_color();
  init_pair(1, COLOR_BLACK, COLOR_WHITE);

  const int rows = LINES < 25 ? LINES : 25, cols = COLS < 80 ? COLS : 80;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      // Row number then a run of letters: no two neighbouring rows alike.
      wchar_t ch = col == 0   ? L'0' + row / 10
                   : col == 1 ? L'0' + row % 10
                              : L'a' + (row + col) % 26;
      wchar_t text[2] = {ch, 0};
      cchar_t cc;
      setcchar(&cc, text, A_NORMAL, 0, nullptr);
      mvadd_wch(row, col, &cc);
    }
  move(rows - 1, 0);
  refresh();

  int y = rows - 1, x = 0;
  for (;;) {
    wint_t key = 0;
    if (get_wch(&key) == ERR || key == L'q') break;
    wchar_t text[2] = {static_cast<wchar_t>(key >= 0x20 ? key : L'?'), 0};
    cchar_t cc;
    setcchar(&cc, text, A_NORMAL, 1, nullptr);
    mvadd_wch(y, x, &cc);
    if (x < cols - 1) ++x;
    move(y, x);
    refresh();
  }
  endwin();
  return 0;
}
