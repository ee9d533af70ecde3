// Shows each key read as "#n ch scan" and the 256 glyphs of the code page on
// rows 1-8, each row in its own colours. "q" typed twice in a row ends it.
// "keyprobe app" first puts the terminal's keypad and cursor keys in
// application mode, as a program before it may have left them.
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include "console/console.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) {
  using namespace console;
  if (argc > 1 && std::string_view(argv[1]) == "app") {
    std::fputs("\x1b[?1h\x1b=", stdout);
    std::fflush(stdout);
  }
  terminal::StartTerminal();

  // Row 8 blinks; the others mix bright and dark foregrounds on each background.
  constexpr std::uint8_t RowAttrs[8] = {0x07, 0x1F, 0x4E, 0x2A, 0x70, 0x0C, 0x3B, 0x8F};
  for (int row = 0; row < 8; ++row) {
    GotoXY(1, row + 1);
    SetTextAttr(RowAttrs[row]);
    std::string glyphs;
    for (int i = 0; i < 32; ++i) glyphs += static_cast<char>(row * 32 + i);
    Write(glyphs);
  }
  SetTextAttr(7);
  GotoXY(1, 10);
  Write("keyprobe: press keys, q twice ends");

  constexpr int LogRows = 14;
  std::deque<std::string> log;
  bool lastWasQ = false;
  for (int n = 1;; ++n) {
    GotoXY(36, 10);
    Key k = ReadKey();
    char line[32];
    std::snprintf(line, sizeof line, "#%d %d %d", n, k.ch, k.scan);
    log.emplace_front(line);
    if (log.size() > LogRows) log.pop_back();
    for (std::size_t i = 0; i < log.size(); ++i) {
      GotoXY(1, 12 + static_cast<int>(i));
      Write(log[i] + std::string(20 - log[i].size(), ' '));
    }
    bool isQ = k == Key{'q', 0};
    if (isQ && lastWasQ) break;
    lastWasQ = isQ;
  }
  Halt(0);
}
