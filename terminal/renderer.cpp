#include "terminal/renderer.h"

#include <fmt/format.h>
#include <term.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "terminal/renderer_internal.h"

namespace terminal {

namespace {

// The line shown in a terminal smaller than the screen, in its place below
// what fits, in code page 850.
std::string SmallWindowNotice(int height, int width) {
  return fmt::format("Fen\x88tre trop petite : agrandir \x85 80x25 ({}x{})", width, height);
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

std::string Renderer::Param(const std::string& cap, int a) {
  if (cap.empty()) return {};
  const char* s = tiparm(cap.c_str(), a);
  return s ? s : "";
}

std::string Renderer::Param(const std::string& cap, int a, int b) {
  if (cap.empty()) return {};
  const char* s = tiparm(cap.c_str(), a, b);
  return s ? s : "";
}

// ---------------------------------------------------------------------------
// Drawing. The renderer keeps what the terminal shows (shown_, face_, the
// cursor) and sends only the cells whose look differs from the model, each
// run reached by the cheapest of cup, relative moves or rewriting the cells
// in between, blank runs erased and repeated characters repeated where the
// terminal can, the rendition changed by what differs only.

// The means of a frame (renditions, glyphs, cursor moves): renderer_moves.cpp.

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
