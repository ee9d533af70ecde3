// The means of a frame: the rendition of a cell, its glyph, and the
// cheapest move of the cursor. The frames themselves: renderer.cpp.
#include <term.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "terminal/renderer.h"
#include "terminal/renderer_internal.h"

namespace terminal {

namespace {

// PC colour number to ANSI: bits 0 (blue) and 2 (red) change places.
int Ansi(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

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

}  // namespace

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

}  // namespace terminal
