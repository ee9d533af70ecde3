// The line editor: the one input primitive behind every field.
#include "console/console.h"
#include "screenio/screenio.h"

namespace screenio {

namespace {
constexpr std::uint8_t ChBackspace = 8;
constexpr std::uint8_t ScanIns = 82;
constexpr std::uint8_t ScanDel = 83;
}  // namespace

// The working text keeps the entry width: an insertion drops the last
// character and a deletion appends a space. Only an empty field can grow
// (Del appends its space), and it ends after its first key anyway.
void EditLine(std::string& text, std::uint8_t& key) {
  std::uint8_t fg = 0, bg = 0;
  GetColours(fg, bg);
  console::TextBackground(fg % 8);
  console::TextColor(bg);

  std::uint8_t x0 = 0, y0 = 0;
  GetCursor(x0, y0);
  std::string work = text;
  const std::size_t len = work.size();
  std::size_t p = 1;
  bool insert = false;
  std::uint8_t exitCode = 0;

  while (exitCode == 0) {
    console::GotoXY(x0, y0);
    console::Write(work);
    console::GotoXY(static_cast<int>(x0 + p - 1), y0);

    const console::Key k = console::ReadKey();
    const std::uint8_t c = k.ch;
    const std::uint8_t s = c == 0 ? k.scan : 0;
    bool backspaceRefused = false;

    if (c >= 32) {
      if (insert) {
        work.insert(p - 1, 1, static_cast<char>(c));
        work.resize(len);
      } else if (p <= work.size()) {
        work[p - 1] = static_cast<char>(c);
      }
      ++p;
    } else if (c == KeyEsc && work != text) {
      work = text;
      p = 1;
    } else if (c == KeyEsc) {
      exitCode = KeyEsc;
    } else if (c == ChBackspace && p == 1) {
      ErrorBeep();
      backspaceRefused = true;
    } else if (s == KeyLeft && p == 1) {
      exitCode = KeyLeft;
    } else if (c == ChBackspace || s == KeyLeft) {
      --p;
    } else if (s == KeyRight && p == len) {
      exitCode = KeyRight;
    } else if (s == KeyRight) {
      ++p;
    } else if (c == KeyTab || c == KeyEnter) {
      exitCode = c;
    } else if (s == ScanIns) {
      insert = !insert;
    } else if ((s >= KeyHome && s <= KeyPgDn) || s == KeyShiftTab) {
      exitCode = s;
    } else if (s == ScanDel) {
      // deleted below
    } else {
      ErrorBeep();
    }

    if (s == ScanDel || (c == ChBackspace && !backspaceRefused)) {
      if (p <= work.size()) work.erase(p - 1, 1);
      work.push_back(' ');
    }
    if (p > len) exitCode = KeyFull;
  }

  console::TextBackground(bg % 8);
  console::TextColor(fg);
  console::GotoXY(x0, y0);
  console::Write(work);
  text = work;
  key = exitCode;
  KeyClick();
}

}  // namespace screenio
