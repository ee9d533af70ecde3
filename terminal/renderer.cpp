#include "terminal/renderer.h"

#include <term.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/glyphs.h"

namespace terminal {

using console::AsciiFallback;
using console::AsciiGlyph;
using console::Cell;
using console::Cols;
using console::GlyphUtf8;
using console::IsBlank;
using console::Rows;
using console::Screen;

namespace {

// PC colour number to ANSI: bits 0 (blue) and 2 (red) change places.
int Ansi(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

std::string Param(const std::string& cap, int a) {
  if (cap.empty()) return {};
  const char* s = tiparm(cap.c_str(), a);
  return s ? s : "";
}

std::string Param(const std::string& cap, int a, int b) {
  if (cap.empty()) return {};
  const char* s = tiparm(cap.c_str(), a, b);
  return s ? s : "";
}

// The parameters of a select-graphic-rendition sequence (ESC [ params m,
// params digits and semicolons; "" means 0) at the start of s; its length
// in *length, 0 when s does not start with one.
std::string_view SgrParams(std::string_view s, std::size_t* length) {
  *length = 0;
  if (s.size() < 3 || s[0] != '\x1b' || s[1] != '[') return {};
  std::size_t i = 2;
  while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ';')) ++i;
  if (i == s.size() || s[i] != 'm') return {};
  *length = i + 1;
  return s.substr(2, i - 2);
}

// Adjacent renditions joined into one sequence (ESC [ 0 m ESC [ 37 m ESC [
// 40 m into ESC [ 0 ; 37 ; 40 m), as every terminal that takes the single
// ones reads them; anything else is left as it is.
std::string JoinRenditions(std::string_view s) {
  std::string out;
  bool lastWasSgr = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t length = 0;
    std::string_view params = SgrParams(s.substr(i), &length);
    if (length == 0) {
      out += s[i++];
      lastWasSgr = false;
      continue;
    }
    if (lastWasSgr) {
      // ESC [ m alone means 0; within a list an empty one is spelled out.
      out.pop_back();
      if (out.back() == '[') out += '0';
      out += ';';
      out += params.empty() ? std::string_view("0") : params;
    } else {
      out += "\x1b[";
      out += params;
    }
    out += 'm';
    lastWasSgr = true;
    i += length;
  }
  return out;
}

// The line shown in a terminal smaller than the screen, in its place below
// what fits, in code page 850.
std::string SmallWindowNotice(int height, int width) {
  char text[96];
  std::snprintf(text, sizeof text, "Fen\x88tre trop petite : agrandir \x85 80x25 (%dx%d)", width,
                height);
  return text;
}

}  // namespace

Renderer::Renderer(const Capabilities& caps, const RenderOptions& options)
    : caps_(caps), options_(options) {
  for (int attr = 0; attr < 256; ++attr)
    faces_[attr] = FaceOf(static_cast<std::uint8_t>(attr), false);
  facesReady_ = true;
}

Renderer::Look Renderer::LookOf(std::uint8_t ch, const Face& f) {
  if (IsBlank(ch)) return ' ' | static_cast<Look>(f.bg + 1) << 13 | static_cast<Look>(f.rev) << 19;
  return ch | static_cast<Look>(f.fg + 1) << 8 | static_cast<Look>(f.bg + 1) << 13 |
         static_cast<Look>(f.bold) << 17 | static_cast<Look>(f.blink) << 18 |
         static_cast<Look>(f.rev) << 19;
}

void Renderer::Resized(int rows, int cols, unsigned reach) {
  bool wasSmall = termRows_ < Rows || termCols_ < Cols;
  bool small = rows < Rows || cols < Cols;
  // A scroll on its way scrolls whatever the window's bottom row is then,
  // and a terminal that finds the cursor below its new last row moves
  // everything up; a clearing right of the screen lands on its last column
  // in a window of its width, which is drawn again.
  if (wasSmall || small || (reach & Scrolls) || ((reach & ReachesBelow) && rows < termRows_) ||
      caps_.el.empty() || caps_.ed.empty() || caps_.cup.empty()) {
    Invalidate();
    return;
  }
  if ((reach & ReachesRight) && cols == Cols)
    for (auto& row : shown_) row[Cols - 1] = Unknown;
  termRows_ = rows;
  termCols_ = cols;
  clearAround_ = rows > Rows || cols > Cols;
  curY_ = curX_ = -1;
  pendingWrap_ = false;
}

void Renderer::Invalidate() {
  fullRedraw_ = true;
  clearAround_ = false;
  faceKnown_ = false;
  acsOn_ = false;
  curY_ = curX_ = -1;
  pendingWrap_ = false;
}

// ---------------------------------------------------------------------------
// Drawing. The renderer keeps what the terminal shows (shown_, face_, the
// cursor) and sends only the cells whose look differs from the model, each
// run reached by the cheapest of cup, relative moves or rewriting the cells
// in between, blank runs erased and repeated characters repeated where the
// terminal can, the rendition changed by what differs only.

// 16 colours: bright foregrounds are colours 8-15. 8 colours: they are bold.
// No colours: the normal attribute is the terminal's own, any background
// reverse video.
Renderer::Face Renderer::FaceOf(std::uint8_t attr, bool reverse) const {
  if (!reverse && facesReady_) return faces_[attr];
  int fg = attr & 15, bg = (attr >> 4) & 7;
  Face f;
  if (options_.colours16) {
    f.fg = Ansi(fg & 7) + (fg & 8);
    f.bg = Ansi(bg);
  } else if (options_.colours8) {
    f.fg = Ansi(fg & 7);
    f.bg = Ansi(bg);
    f.bold = (fg & 8) != 0;
  } else {
    f.bold = (fg & 8) != 0;
    reverse = reverse != (bg != 0);
  }
  f.rev = reverse;
  f.blink = (attr & 0x80) && options_.blink;
  return f;
}

void Renderer::ResetFace() {
  if (acsOn_ && !caps_.sgr0EndsAcs) out_ += caps_.rmacs;
  out_ += caps_.sgr0;
  if (caps_.sgr0EndsAcs) acsOn_ = false;
  if (caps_.rmacs.empty()) acsOn_ = false;
  face_ = Face{};
  faceKnown_ = true;
}

// A blank leaves the foreground, bold and blink as they are. Only what
// differs is sent; attributes and default colours can only be turned off
// all at once (sgr0), and the rest set again.
void Renderer::SetFace(const Face& wanted, bool blank) {
  std::size_t start = out_.size();
  Face want = wanted;
  if (blank && faceKnown_) {
    want.fg = face_.fg;
    want.bold = face_.bold;
    want.blink = face_.blink;
  }
  if (faceKnown_ && want == face_) return;
  if (!faceKnown_ || (face_.bold && !want.bold) || (face_.blink && !want.blink) ||
      (face_.rev && !want.rev) || (want.fg < 0 && face_.fg >= 0) ||
      (want.bg < 0 && face_.bg >= 0)) {
    ResetFace();
    if (blank) {
      want.fg = -1;
      want.bold = want.blink = false;
    }
  }
  if (want.bold && !face_.bold) out_ += caps_.bold;
  if (want.blink && !face_.blink) out_ += caps_.blink;
  if (want.rev && !face_.rev) out_ += caps_.rev;
  if (want.fg >= 0 && want.fg != face_.fg) out_ += Param(caps_.setaf, want.fg);
  if (want.bg >= 0 && want.bg != face_.bg) out_ += Param(caps_.setab, want.bg);
  face_ = want;
  if (out_.find("m\x1b[", start) != std::string::npos) {
    std::string joined = JoinRenditions(std::string_view(out_).substr(start));
    out_.resize(start);
    out_ += joined;
  }
}

bool Renderer::GlyphUsesAcs(std::uint8_t ch) const {
  if (options_.utf8) return false;
  AsciiGlyph g = AsciiFallback(ch);
  return g.acs && caps_.acs[static_cast<unsigned char>(g.acs)];
}

void Renderer::PutGlyph(std::uint8_t ch) {
  if (options_.utf8) {
    out_ += GlyphUtf8(ch);
    return;
  }
  AsciiGlyph g = AsciiFallback(ch);
  char drawn = g.acs ? caps_.acs[static_cast<unsigned char>(g.acs)] : 0;
  if (drawn) {
    if (!acsOn_) out_ += caps_.smacs;
    acsOn_ = true;
    out_ += drawn;
  } else {
    if (acsOn_) out_ += caps_.rmacs;
    acsOn_ = false;
    out_ += g.ch;
  }
}

// The cheapest way along the row from column from to column to, the row's
// cells in between rewritten among them where the terminal shows them in
// the current rendition; "\x01" when there is none.
std::string Renderer::Horizontal(int row, int from, int to) const {
  if (from == to) return {};
  std::string best = "\x01";
  auto consider = [&](std::string s) {
    if (!s.empty() && (best == "\x01" || s.size() < best.size())) best = std::move(s);
  };
  int n = std::abs(to - from);
  if (to > from) {
    if (!caps_.cuf1.empty() && caps_.cuf1.size() * n < 16) {
      std::string s;
      for (int i = 0; i < n; ++i) s += caps_.cuf1;
      consider(s);
    }
    consider(Param(caps_.cuf, n));
    // The cells in between as they are, when they need no other rendition.
    if (faceKnown_ && row < ViewRows && n < 12) {
      std::string s;
      bool ok = true;
      for (int x = from; x < to && ok; ++x) {
        Look look = shown_[row][x];
        if (look == Unknown) {
          ok = false;
          break;
        }
        auto ch = static_cast<std::uint8_t>(look & 0xFF);
        bool blank = ch == ' ';
        int bg = static_cast<int>((look >> 13) & 15) - 1;
        bool rev = (look >> 19) & 1;
        if (blank) {
          ok = bg == face_.bg && rev == face_.rev && !(acsOn_ && !options_.utf8);
        } else {
          Face f{static_cast<int>((look >> 8) & 31) - 1, bg, ((look >> 17) & 1) != 0,
                 ((look >> 18) & 1) != 0, rev};
          ok = f == face_ && GlyphUsesAcs(ch) == acsOn_;
        }
        if (!ok) break;
        if (options_.utf8) {
          s += GlyphUtf8(ch);
        } else {
          AsciiGlyph g = AsciiFallback(ch);
          s += acsOn_ ? caps_.acs[static_cast<unsigned char>(g.acs)] : g.ch;
        }
      }
      if (ok) consider(s);
    }
  } else {
    if (!caps_.cub1.empty() && caps_.cub1.size() * n < 16) {
      std::string s;
      for (int i = 0; i < n; ++i) s += caps_.cub1;
      consider(s);
    }
    consider(Param(caps_.cub, n));
  }
  consider(Param(caps_.hpa, to));
  return best;
}

std::string Renderer::Vertical(int from, int to) const {
  if (from == to) return {};
  std::string best = "\x01";
  auto consider = [&](std::string s) {
    if (!s.empty() && (best == "\x01" || s.size() < best.size())) best = std::move(s);
  };
  int n = std::abs(to - from);
  const std::string& one = to > from ? caps_.cud1 : caps_.cuu1;
  if (!one.empty() && one.size() * n < 16) {
    std::string s;
    for (int i = 0; i < n; ++i) s += one;
    consider(s);
  }
  consider(Param(to > from ? caps_.cud : caps_.cuu, n));
  consider(Param(caps_.vpa, to));
  return best;
}

// Where a character written into the last column leaves the cursor: past
// it, wrapping on the next character (xenl), at the start of the next row
// (am alone), or where it was.
void Renderer::AfterLastColumn() {
  if (caps_.am && caps_.xenl) {
    pendingWrap_ = true;
    curX_ = -1;
  } else if (caps_.am && curY_ >= 0 && curY_ + 1 < termRows_) {
    ++curY_;
    curX_ = 0;
  } else if (!caps_.am) {
    curX_ = termCols_ - 1;
  } else {
    curY_ = curX_ = -1;
  }
}

// After the screen's last column the cursor's place depends on the
// terminal, and in a wider window on the window's width when the frame
// reaches the terminal: a frame on its way when the window shrinks to the
// screen's width finds the cursor on the last column, waiting to wrap. The
// next move starts from the row's start, which is the same either way.
void Renderer::PastScreenEdge() {
  if (curX_ >= termCols_) {
    AfterLastColumn();
  } else if (curX_ >= Cols) {
    pendingWrap_ = true;
    curX_ = -1;
  }
}

void Renderer::MoveTo(int y, int x) {
  if (y == curY_ && x == curX_ && !pendingWrap_) return;
  std::string best = y == 0 && x == 0 && !caps_.home.empty() ? caps_.home : Param(caps_.cup, y, x);
  if (pendingWrap_ && curY_ >= 0 && !caps_.cr.empty()) {
    std::string v = Vertical(curY_, y), h = Horizontal(y, 0, x);
    if (v != "\x01" && h != "\x01" && caps_.cr.size() + v.size() + h.size() < best.size())
      best = caps_.cr + v + h;
  } else if (curY_ >= 0 && curX_ >= 0) {
    std::string v = Vertical(curY_, y);
    if (v != "\x01") {
      std::string h = Horizontal(y, curX_, x);
      if (h != "\x01" && v.size() + h.size() < best.size()) best = v + h;
      if (!caps_.cr.empty() && x < curX_) {
        std::string fromStart = Horizontal(y, 0, x);
        if (fromStart != "\x01" && caps_.cr.size() + v.size() + fromStart.size() < best.size())
          best = caps_.cr + v + fromStart;
      }
    }
  }
  out_ += best;
  curY_ = y;
  curX_ = x;
  pendingWrap_ = false;
}

// What the terminal shows around the screen, and where nothing is drawn:
// its own default colours. Only a terminal of exactly the screen's size,
// which has no such place, is cleared in the screen's normal colours where
// erasing takes the current background (one erase then paints it all).
Renderer::Face Renderer::AroundFace() const {
  bool nothingAround = termRows_ <= Rows && termCols_ <= Cols;
  return options_.trustBce && nothingAround ? FaceOf(7, false) : Face{};
}

// The whole terminal blank, in AroundFace.
void Renderer::ClearAll() {
  Face around = AroundFace();
  if (around == Face{})
    ResetFace();
  else
    SetFace(around, true);
  out_ += caps_.clear;
  Look blank = caps_.clear.empty() ? Unknown : LookOf(' ', around);
  for (auto& row : shown_)
    for (Look& l : row) l = blank;
  curY_ = curX_ = caps_.clear.empty() ? -1 : 0;
  pendingWrap_ = false;
}

// The window beyond the screen blank in the terminal's own colours: the
// rest of each of the screen's rows, the last one's erased to the end of
// the window, which takes the rows below too; so the cursor goes below the
// screen only in a window of its width.
void Renderer::ClearAround() {
  ResetFace();
  if (termCols_ > Cols) {
    for (int y = 0; y < Rows; ++y) {
      out_ += curY_ >= 0 && curX_ == Cols ? Vertical(curY_, y) : Param(caps_.cup, y, Cols);
      out_ += y == Rows - 1 && termRows_ > Rows ? caps_.ed : caps_.el;
      curY_ = y;
      curX_ = Cols;
    }
    reach_ |= ReachesRight;
  } else if (termRows_ > Rows) {
    out_ += Param(caps_.cup, Rows, 0) + caps_.ed;
    reach_ |= ReachesBelow;
  }
  curY_ = curX_ = -1;
  pendingWrap_ = false;
}

// Scrolls the whole terminal up by the number of rows that makes the most
// rows of the view match what it is to show, when that is two rows or more
// better than drawing in place. Beyond the view the terminal is blank, so
// scrolling it all keeps it so; the rows that come in are drawn afresh.
void Renderer::ScrollUp() {
  auto same = [&](int y, int shownRow) {
    for (int x = 0; x < Cols; ++x)
      if (want_[y][x].look != shown_[shownRow][x]) return false;
    return true;
  };
  int unmoved = 0;
  for (int y = 0; y < Rows; ++y) unmoved += same(y, y);
  int bestRows = 0, bestGain = 1;
  // A shift by k rows matches at most Rows - k of them: none further can gain more.
  for (int k = 1; k < Rows && Rows - k - unmoved > bestGain; ++k) {
    int moved = 0;
    for (int y = 0; y + k < Rows; ++y) moved += same(y, y + k);
    if (moved - unmoved > bestGain) {
      bestGain = moved - unmoved;
      bestRows = k;
    }
  }
  if (bestRows == 0) return;
  std::string scroll;
  if (!caps_.ind.empty() && (caps_.indn.empty() || caps_.ind.size() * bestRows < 6))
    for (int i = 0; i < bestRows; ++i) scroll += caps_.ind;
  else
    scroll = Param(caps_.indn, bestRows);
  if (scroll.empty()) return;
  // The row that comes in below takes the current background where erasing
  // does: that of the blank terminal around the screen (see ClearAll).
  Face around = AroundFace();
  if (!(faceKnown_ && face_ == around)) {
    if (around == Face{})
      ResetFace();
    else
      SetFace(around, false);
  }
  MoveTo(termRows_ - 1, 0);
  out_ += scroll;
  reach_ |= Scrolls;
  std::memmove(shown_[0], shown_[bestRows], sizeof shown_[0] * (Rows - bestRows));
  Look blank = LookOf(' ', around);
  for (int y = Rows - bestRows; y < Rows; ++y)
    for (Look& l : shown_[y]) l = blank;
}

// The 80x25 screen stands at the top left; what lies beyond it stays blank,
// in the terminal's own colours. A smaller terminal shows the part of the
// screen that holds the cursor, and a notice on the line below it.
std::string Renderer::Frame(const Screen& s, int rows, int cols, std::size_t budget) {
  // Every finished frame leaves the cursor where it knows it: an unknown one
  // (a new size kept) is placed again.
  if (!fullRedraw_ && !clearAround_ && curY_ >= 0 && !incomplete_ &&
      s.Generation() == drawnGeneration_)
    return {};
  reach_ = 0;
  termRows_ = rows;
  termCols_ = cols;
  int height = rows, width = cols;
  bool small = height < Rows || width < Cols;
  int shownRows = std::min(height, Rows);
  int noticeY = -1;
  if (small && height > 0) {
    noticeY = std::min(height - 1, Rows);
    shownRows = noticeY;
  }
  int shownCols = std::min(width, Cols);
  int cursorY = s.Row() - 1, cursorX = s.Col() - 1;
  int top = shownRows > 0 ? std::max(0, cursorY - shownRows + 1) : 0;
  int left = shownCols > 0 ? std::max(0, cursorX - shownCols + 1) : 0;
  if (top != viewTop_ || left != viewLeft_) fullRedraw_ = true;
  viewTop_ = top;
  viewLeft_ = left;
  if (fullRedraw_) {
    ClearAll();
    fullRedraw_ = false;
    clearAround_ = false;
  } else if (clearAround_) {
    ClearAround();
    clearAround_ = false;
  }

  int viewRows = noticeY >= 0 ? noticeY + 1 : shownRows;
  Cells(s, viewRows, shownCols, noticeY, top, left);
  // The screen moved up by whole rows (a listing going on): the terminal
  // scrolls them, and only the rows that come in are drawn.
  if (!small && (!caps_.ind.empty() || !caps_.indn.empty())) ScrollUp();

  bool incomplete = DrawRows(viewRows, shownCols, budget);
  // The rendition of the cell under the cursor, where the next character
  // typed is most likely to go: it then costs that character alone. A frame
  // cut at its budget leaves both to its last part.
  if (!incomplete) {
    if (shownRows > 0) SetFace(FaceOf(s.At(cursorX + 1, cursorY + 1).attr, false), false);
    if (shownRows > 0)
      MoveTo(cursorY - top, cursorX - left);
    else
      MoveTo(std::max(0, noticeY), 0);
  }
  incomplete_ = incomplete;
  if (!incomplete) drawnGeneration_ = s.Generation();
  std::string frame;
  frame.swap(out_);
  return frame;
}

// The wanted view: its cells and looks.
void Renderer::Cells(const Screen& s, int viewRows, int shownCols, int noticeY, int top, int left) {
  std::string notice;
  if (noticeY >= 0) {
    notice = SmallWindowNotice(termRows_, termCols_);
    notice.resize(static_cast<std::size_t>(shownCols), ' ');
  }
  for (int y = 0; y < viewRows; ++y)
    for (int x = 0; x < shownCols; ++x) {
      Want& w = want_[y][x];
      if (y == noticeY) {
        w.ch = static_cast<std::uint8_t>(notice[static_cast<std::size_t>(x)]);
        w.face = FaceOf(7, true);
      } else {
        const Cell& c = s.At(left + x + 1, top + y + 1);
        w.ch = c.ch;
        w.face = FaceOf(c.attr, false);
      }
      w.look = LookOf(w.ch, w.face);
    }
}

// The cells of the view whose look differs from what the terminal shows;
// true when the budget cut the frame short.
bool Renderer::DrawRows(int viewRows, int shownCols, std::size_t budget) {
  bool bottomRightScrolls = caps_.am && !caps_.xenl;
  for (int y = 0; y < viewRows; ++y) {
    if (y > 0 && out_.size() >= budget) return true;
    Look* shown = shown_[y];
    int x = 0;
    while (x < shownCols) {
      if (shown[x] == want_[y][x].look ||
          (bottomRightScrolls && y == termRows_ - 1 && x == termCols_ - 1)) {
        ++x;
        continue;
      }
      MoveTo(y, x);
      const Want& w = want_[y][x];
      bool blank = IsBlank(w.ch);
      SetFace(w.face, false);
      // Erasing fills with the current background where the terminal does
      // so (options_.trustBce), else with the terminal's own colours.
      bool erases = !face_.rev && (options_.trustBce || (face_.fg < 0 && face_.bg < 0));
      if (blank && erases) {
        // The rest of the row blank alike: one erase to its end.
        int end = x;
        int changed = 0;
        while (end < shownCols && want_[y][end].look == w.look) changed += shown[end++] != w.look;
        // The erase reaches the terminal's last column: beyond the screen
        // only the terminal's own colours may go.
        bool toEdge = shownCols >= termCols_ || face_ == Face{};
        if (end == shownCols && toEdge && !caps_.el.empty() &&
            caps_.el.size() < std::size_t(changed)) {
          out_ += caps_.el;
          for (int i = x; i < end; ++i) shown[i] = w.look;
          x = end;
          continue;
        }
        int run = end - x;
        if (!caps_.ech.empty() && run > 1) {
          std::string erase = Param(caps_.ech, run);
          std::string past = Horizontal(y, x, x + run);
          std::size_t cost = erase.size() + (end < shownCols ? past.size() : 0);
          // Repeating a blank may cost less than erasing and moving past.
          std::size_t repeat =
              caps_.rep.empty() || run < 3 ? std::string::npos : Param(caps_.rep, ' ', run).size();
          if (!erase.empty() && cost < static_cast<std::size_t>(run) && cost <= repeat) {
            out_ += erase;
            for (int i = x; i < end; ++i) shown[i] = w.look;
            x = end;
            continue;
          }
        }
      }
      // A run of the same character: repeated by the terminal.
      if (!caps_.rep.empty() && !GlyphUsesAcs(w.ch) &&
          (options_.utf8 ? GlyphUtf8(w.ch).size() == 1 : true)) {
        int end = x + 1;
        while (end < shownCols && want_[y][end].look == w.look && shown[end] != w.look) ++end;
        // A repeat that stops just before the last column leaves the cursor
        // on it; libvterm (the terminal of vim and neovim) then takes it as
        // past the last column and wraps the next character: such a run
        // stops one cell short.
        // So too before the screen's last column in a wider window: the
        // frame may reach the terminal once it is the screen's width.
        if (end == termCols_ - 1 || end == Cols - 1) --end;
        int run = end - x;
        if (run > 2) {
          char c = options_.utf8 ? GlyphUtf8(w.ch)[0] : AsciiFallback(w.ch).ch;
          std::string repeat = Param(caps_.rep, static_cast<unsigned char>(c), run);
          if (!repeat.empty() && repeat.size() < static_cast<std::size_t>(run)) {
            if (acsOn_) {
              out_ += caps_.rmacs;
              acsOn_ = false;
            }
            out_ += repeat;
            for (int i = x; i < end; ++i) shown[i] = w.look;
            x = end;
            curX_ = end;
            PastScreenEdge();
            continue;
          }
        }
      }
      PutGlyph(w.ch);
      shown[x] = w.look;
      ++x;
      curX_ = x;
      PastScreenEdge();
    }
  }
  return false;
}

// Rows 1..lastRow in colour, for the terminal after the end.
std::string Renderer::ColouredText(const Screen& s, int lastRow) {
  out_.clear();
  faceKnown_ = true;
  face_ = Face{};
  acsOn_ = false;
  for (int row = 1; row <= lastRow; ++row) {
    int end = s.UsedLength(row);
    for (int col = 1; col <= end; ++col) {
      const Cell& cell = s.At(col, row);
      SetFace(cell.attr == 7 ? Face{} : FaceOf(cell.attr, false), false);
      if (options_.utf8)
        out_ += GlyphUtf8(cell.ch);
      else
        out_ += AsciiFallback(cell.ch).ch;
    }
    if (!(face_ == Face{})) ResetFace();
    out_ += '\n';
  }
  std::string text;
  text.swap(out_);
  return text;
}

}  // namespace terminal
