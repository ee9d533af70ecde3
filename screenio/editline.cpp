// The line editor: the one input primitive behind every field.
#include "console/console.h"
#include "console/keycodes.h"
#include "screenio/screenio.h"

namespace screenio {

namespace {

// A character at position p (1-based) of the working text: inserted, the
// last one dropping off, or over the one there.
void Put(std::string& work, std::size_t p, std::size_t len, bool insert, std::uint8_t c) {
  if (insert) {
    work.insert(p - 1, 1, static_cast<char>(c));
    work.resize(len);
  } else if (p <= work.size()) {
    work[p - 1] = static_cast<char>(c);
  }
}

// A paste being read: its characters fill the field from the cursor and
// stop at its last position (full); whatever else comes is dropped, with one
// beep for the whole paste. A paste never ends the field.
struct Paste {
  bool on = false, full = false, refused = false;

  void Take(std::uint8_t c, std::string& work, std::size_t& p, std::size_t len, bool insert) {
    if (c >= 32 && !full && p <= len) {
      Put(work, p, len, insert, c);
      if (p < len)
        ++p;
      else
        full = true;
    } else if (!refused) {
      ErrorBeep();
      refused = true;
    }
  }
};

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
  Paste paste;

  while (exitCode == 0) {
    console::GotoXY(x0, y0);
    console::Write(work);
    console::GotoXY(static_cast<int>(x0 + p - 1), y0);

    const console::Key k = console::ReadKey();
    const std::uint8_t c = k.ch;
    const std::uint8_t s = c == 0 ? k.scan : 0;
    bool backspaceRefused = false;

    if (s == console::ScanPasteBegin || s == console::ScanPasteEnd) {
      paste = Paste{s == console::ScanPasteBegin};
      continue;
    }
    if (paste.on) {
      paste.Take(c, work, p, len, insert);
      continue;
    }

    if (c >= 32) {
      Put(work, p, len, insert, c);
      ++p;
    } else if (c == console::ChEsc && work != text) {
      work = text;
      p = 1;
    } else if (c == console::ChEsc) {
      exitCode = console::ChEsc;
    } else if (c == console::ChBackspace && p == 1) {
      ErrorBeep();
      backspaceRefused = true;
    } else if (s == console::ScanLeft && p == 1) {
      exitCode = console::ScanLeft;
    } else if (c == console::ChBackspace || s == console::ScanLeft) {
      --p;
    } else if (s == console::ScanRight && p == len) {
      exitCode = console::ScanRight;
    } else if (s == console::ScanRight) {
      ++p;
    } else if (c == console::ChTab || c == console::ChEnter) {
      exitCode = c;
    } else if (s == console::ScanIns) {
      insert = !insert;
    } else if ((s >= console::ScanHome && s <= console::ScanPgDn) || s == console::ScanShiftTab) {
      exitCode = s;
    } else if (s == console::ScanDel) {
      // deleted below
    } else {
      ErrorBeep();
    }

    if (s == console::ScanDel || (c == console::ChBackspace && !backspaceRefused)) {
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
