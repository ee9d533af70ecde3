// The reference for drawing a given screen: a bare ncursesw program that
// draws the cells of a model (as written by the programs' test builds for SXT_MODEL_DUMP:
// the cursor, then 25 rows of 80 cells, character and attribute in hex) as
// an ncursesw front end does: colour pairs (16 colours, or 8 and bold), the
// code page's glyphs in UTF-8, one refresh. A resize (SIGWINCH) or SIGCONT
// draws it again in full (clearok), as after a suspension; "q" ends it.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/curses_wide.h"
#include "console/cp850.h"

namespace {

volatile std::sig_atomic_t Continued = 0;
void OnContinue(int) { Continued = 1; }

int Ansi(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

unsigned char Cells[25][80][2];
int CursorCol = 1, CursorRow = 1;
bool Colours16 = false, Colours8 = false;

void Draw(bool full) {
  for (int y = 0; y < 25 && y < LINES; ++y)
    for (int x = 0; x < 80 && x < COLS; ++x) {
      int ch = Cells[y][x][0], attr = Cells[y][x][1];
      int fg = attr & 15, bg = (attr >> 4) & 7;
      attr_t attrs = A_NORMAL;
      short pair = 0;
      if (Colours16) {
        pair = static_cast<short>(1 + bg * 16 + fg);
      } else if (Colours8) {
        pair = static_cast<short>(bg * 8 + 7 - (fg & 7));
        if (fg & 8) attrs |= A_BOLD;
      } else {
        if (bg != 0) attrs |= A_REVERSE;
        if (fg & 8) attrs |= A_BOLD;
      }
      if (attr & 0x80) attrs |= A_BLINK;
      wchar_t text[2] = {static_cast<wchar_t>(console::Cp850Glyph(static_cast<std::uint8_t>(ch))),
                         0};
      cchar_t cc;
      setcchar(&cc, text, attrs, pair, nullptr);
      mvadd_wch(y, x, &cc);
    }
  move(CursorRow - 1, CursorCol - 1);
  if (full) clearok(curscr, TRUE);
  refresh();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: reference_ncurses MODEL\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  long keys = 0;
  in >> keys >> CursorCol >> CursorRow;
  for (int y = 0; y < 25; ++y) {
    std::string line;
    in >> line;
    for (int x = 0; x < 80 && 4 * x + 4 <= static_cast<int>(line.size()); ++x) {
      Cells[y][x][0] = static_cast<unsigned char>(std::stoi(line.substr(4 * x, 2), nullptr, 16));
      Cells[y][x][1] =
          static_cast<unsigned char>(std::stoi(line.substr(4 * x + 2, 2), nullptr, 16));
    }
  }
  std::setlocale(LC_ALL, "");
  struct sigaction sa {};
  sa.sa_handler = OnContinue;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGCONT, &sa, nullptr);
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  timeout(20);
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
      Colours16 = true;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
          init_pair(static_cast<short>(1 + bg * 16 + fg),
                    static_cast<short>(Ansi(fg & 7) + (fg & 8)), static_cast<short>(Ansi(bg)));
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      Colours8 = true;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg)
          if (int pair = bg * 8 + 7 - fg; pair != 0)
            init_pair(static_cast<short>(pair), static_cast<short>(Ansi(fg)),
                      static_cast<short>(Ansi(bg)));
    }
  }
  Draw(false);
  for (;;) {
    wint_t key = 0;
    int r = get_wch(&key);
    if (Continued) {
      Continued = 0;
      Draw(true);
    }
    if (r == ERR) continue;
    if (r == KEY_CODE_YES && key == KEY_RESIZE) {
      erase();
      Draw(true);
    } else if (key == L'q') {
      break;
    }
  }
  endwin();
  return 0;
}
