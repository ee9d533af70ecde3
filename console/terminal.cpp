#include "console/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "console/cp850.h"
#include "console/glyphs.h"
#include "console/keys.h"
#include "console/process.h"
#include "console/terminal_audio.h"
#include "console/terminal_signals.h"

namespace console {

namespace {

std::int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// PC colour number to ANSI: bits 0 (blue) and 2 (red) change places.
int Ansi(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

// The screen as plain text: each of the 25 rows with trailing blanks
// removed, glyphs in UTF-8.
std::string PlainScreenText(const Screen& s) {
  std::string out;
  for (int row = 1; row <= Rows; ++row) {
    out += GlyphsToUtf8(s.RowText(row).substr(0, static_cast<std::size_t>(s.UsedLength(row))));
    out += '\n';
  }
  return out;
}

int LastUsedRow(const Screen& s) {
  for (int row = Rows; row >= 1; --row)
    if (s.UsedLength(row) > 0) return row;
  return 0;
}

// A terminfo string capability without its padding ("$<5>": the terminals
// of today need none, and the output is never timed), or "" when the
// terminal has none.
std::string Cap(const char* name) {
  const char* s = tigetstr(name);
  if (!s || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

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

// The line shown in a terminal smaller than the screen, in its place below
// what fits, in code page 850.
std::string SmallWindowNotice(int height, int width) {
  char text[96];
  std::snprintf(text, sizeof text, "Fen\x88tre trop petite : agrandir \x85 80x25 (%dx%d)", width,
                height);
  return text;
}

// What the terminal can do, from its terminfo entry.
struct Caps {
  // Cursor motion.
  std::string cup, home, cr, cuf1, cuf, cub1, cub, cuu1, cuu, cud1, cud, hpa, vpa;
  // Erasing and repeating.
  std::string clear, el, ech, rep, ind, indn;
  // Graphic rendition.
  std::string sgr0, bold, blink, rev, setaf, setab, smacs, rmacs, enacs;
  // Modes.
  std::string smcup, rmcup, cnorm, bel, pasteOn, pasteOff;
  char acs[128] = {};  // VT100 line-drawing letter -> the terminal's byte
  bool am = false, xenl = false, bce = false;
  bool sgr0EndsAcs = false;  // sgr0 also leaves the line-drawing set

  void Load() {
    cup = Cap("cup"), home = Cap("home"), cr = Cap("cr");
    cuf1 = Cap("cuf1"), cuf = Cap("cuf"), cub1 = Cap("cub1"), cub = Cap("cub");
    cuu1 = Cap("cuu1"), cuu = Cap("cuu"), cud1 = Cap("cud1"), cud = Cap("cud");
    hpa = Cap("hpa"), vpa = Cap("vpa");
    clear = Cap("clear"), el = Cap("el"), ech = Cap("ech"), rep = Cap("rep");
    ind = Cap("ind"), indn = Cap("indn");
    sgr0 = Cap("sgr0"), bold = Cap("bold"), blink = Cap("blink"), rev = Cap("rev");
    setaf = Cap("setaf"), setab = Cap("setab");
    smacs = Cap("smacs"), rmacs = Cap("rmacs"), enacs = Cap("enacs");
    smcup = Cap("smcup"), rmcup = Cap("rmcup"), cnorm = Cap("cnorm"), bel = Cap("bel");
    pasteOn = Cap("BE"), pasteOff = Cap("BD");
    am = tigetflag("am") > 0;
    xenl = tigetflag("xenl") > 0;
    bce = tigetflag("bce") > 0;
    sgr0EndsAcs = !rmacs.empty() && sgr0.find(rmacs) != std::string::npos;
    std::string pairs = Cap("acsc");
    if (!smacs.empty() && !rmacs.empty())
      for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        auto letter = static_cast<unsigned char>(pairs[i]);
        if (letter < 128) acs[letter] = pairs[i + 1];
      }
  }
};

// How the terminal draws a cell: colour numbers (-1: the terminal's
// default) and attributes.
struct Face {
  int fg = -1, bg = -1;
  bool bold = false, blink = false, rev = false;
  bool operator==(const Face&) const = default;
};

// A cell as the terminal shows it, in one number: equal numbers look alike.
// A blank's foreground, bold and blink do not show, and are left out.
using Look = std::uint32_t;
constexpr Look Unknown = 0xFFFFFFFF;

Look LookOf(std::uint8_t ch, const Face& f) {
  if (IsBlank(ch)) return ' ' | static_cast<Look>(f.bg + 1) << 13 | static_cast<Look>(f.rev) << 19;
  return ch | static_cast<Look>(f.fg + 1) << 8 | static_cast<Look>(f.bg + 1) << 13 |
         static_cast<Look>(f.bold) << 17 | static_cast<Look>(f.blink) << 18 |
         static_cast<Look>(f.rev) << 19;
}

// The part of the terminal that shows the 80x25 screen: up to 25 rows and,
// in a smaller window, the notice below them.
constexpr int ViewRows = Rows + 1;

// A cell of the view as it is to be shown.
struct Want {
  std::uint8_t ch;
  Face face;
  Look look;
};

// ---------------------------------------------------------------------------

class Terminal final : public Platform {
 public:
  void Start();
  Key ReadKey() override;
  void SpeakerOn(unsigned hz, unsigned expectedMs) override;
  void SpeakerOff() override;
  void DelayMs(unsigned ms) override;
  TimeOfDay GetTime() override;
  Date GetDate() override;
  void SleepTick() override;
  [[noreturn]] void Exit(int code) override;
  void FatalReport(std::string_view line) override { report_ = GlyphsToUtf8(line); }

  // The terminal as it was before the start, and the last screen printed.
  // Safe to call more than once.
  void Restore();

 private:
  void StartDisplay();
  void SetKeyboardMode();
  void EnterProgramMode();
  std::string LeaveSequence() const;
  void LeaveProgramMode();
  void Flush();
  void Draw();
  void CheckSignals();
  void CheckSize();
  void Suspend();
  void Resume();
  void DumpModel();
  std::string ColouredText(int lastRow);

  // Drawing.
  Face FaceOf(std::uint8_t attr, bool reverse) const;
  void SetFace(const Face& want, bool blank);
  void ResetFace();
  bool GlyphUsesAcs(std::uint8_t ch) const;
  void PutGlyph(std::uint8_t ch);
  std::string Horizontal(int row, int from, int to) const;
  std::string Vertical(int from, int to) const;
  void MoveTo(int y, int x);
  void AfterLastColumn();
  void ScrollUp();
  void ClearAll();

  bool started_ = false;
  bool restored_ = false;
  bool display_ = false;  // drawing on a terminal
  bool utf8_ = false;
  bool linuxConsole_ = false;
  bool speakerOn_ = false;
  bool colours16_ = false;
  bool colours8_ = false;
  bool blink_ = false;
  bool fullRedraw_ = true;
  bool endOfInput_ = false;
  bool outputLost_ = false;  // the terminal took no more output
  bool rawTty_ = false;      // no display, but stdin is a terminal set to raw input
  bool wantAudio_ = false;
  // Erasing takes the current background (bce). Not believed inside tmux
  // or screen, which do not, whatever TERM their panes were given.
  bool trustBce_ = false;
  // The cursor stands past the last column, and wraps on the next
  // character: a carriage return takes it to the start of its row.
  bool pendingWrap_ = false;
  std::uint64_t drawnGeneration_ = 0;
  int outFd_ = STDOUT_FILENO;
  termios saved_{};
  termios rawModes_{};
  Caps caps_;
  int termRows_ = Rows, termCols_ = Cols;
  // What the terminal shows: the view's cells, its rendition, its cursor
  // (-1: not known, after writing into the last column).
  Look shown_[ViewRows][Cols];
  Want want_[ViewRows][Cols];
  Face faces_[256];  // FaceOf each attribute, once the colours are known
  bool facesReady_ = false;
  Face face_;
  bool faceKnown_ = false;
  bool acsOn_ = false;
  int curY_ = -1, curX_ = -1;
  int viewTop_ = -1, viewLeft_ = -1;
  std::string out_;
  std::string report_;  // UTF-8
  const char* dumpPath_ = nullptr;
  std::uint64_t keysRead_ = 0;
  KeyDecoder decoder_;
  AudioOutput audio_;
};

Terminal* TheTerminal = nullptr;
std::terminate_handler PreviousTerminate = nullptr;

void OnTerminate() {
  if (TheTerminal) TheTerminal->Restore();
  if (PreviousTerminate) PreviousTerminate();
  std::abort();
}

void AtExit() {
  if (TheTerminal) TheTerminal->Restore();
}

void Terminal::Start() {
  if (started_) return;
  started_ = true;
  TheTerminal = this;
  // Locale, standard streams and file signals as for every program.
  SetUpProcess();
  bool tty = isatty(STDIN_FILENO);
  // For tests: the model and the number of keys read, written to this file
  // each time the program waits for a key.
  dumpPath_ = std::getenv("SXT_MODEL_DUMP");
  if (dumpPath_ && !*dumpPath_) dumpPath_ = nullptr;

  signals::Install(tty);
  PreviousTerminate = std::set_terminate(OnTerminate);
  std::atexit(AtExit);

  if (tty) StartDisplay();
}

// Ctrl-C and Ctrl-\ reach the program as the characters the PC gives for
// them; Ctrl-Z (the terminal's suspend character) stops it, as shells expect.
void Terminal::SetKeyboardMode() {
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_lflag |= ISIG;
  t.c_cc[VINTR] = _POSIX_VDISABLE;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
  rawModes_ = t;
}

void Terminal::StartDisplay() {
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  outFd_ = STDOUT_FILENO;
  if (!isatty(STDOUT_FILENO)) {
    int fd = open("/dev/tty", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) outFd_ = fd;
  }
  // Keys come one by one, unechoed, as the decoder wants them; the output
  // goes unchanged (a line feed moves down only).
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | INPCK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  int err = 0;
  bool known = setupterm(nullptr, outFd_, &err) == 0;
  // A terminal that cannot place its cursor (dumb, a printing one) cannot
  // show the screen either.
  bool placesCursor = known && !Cap("cup").empty() && tigetflag("hc") <= 0;
  if (!placesCursor) {
    const char* name = std::getenv("TERM");
    std::string shown = VisibleText(name ? name : "");
    std::fprintf(stderr,
                 known ? "The terminal (TERM=%s) cannot place its cursor: running without a "
                         "display.\n"
                       : "The terminal (TERM=%s) is unknown: running without a display.\n",
                 shown.c_str());
    rawTty_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    if (rawTty_) {
      SetKeyboardMode();
      signals::ArmCrashRestore(STDIN_FILENO, saved_, outFd_, "", false);
    }
    return;
  }
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  SetKeyboardMode();
  display_ = true;
  caps_.Load();

  int colours = tigetnum("colors");
  bool canColour = !caps_.setaf.empty() && !caps_.setab.empty();
  colours16_ = canColour && colours >= 16;
  colours8_ = canColour && !colours16_ && colours >= 8;
  // A terminal may be unable to blink in colour (bit 8 of no_color_video).
  int ncv = tigetnum("ncv");
  blink_ = !caps_.blink.empty() && !((colours16_ || colours8_) && ncv > 0 && (ncv & 8));

  for (int attr = 0; attr < 256; ++attr) faces_[attr] = FaceOf(static_cast<std::uint8_t>(attr), false);
  facesReady_ = true;

  int mode;
  linuxConsole_ = ioctl(STDIN_FILENO, KDGETMODE, &mode) == 0;
  const char* termName = std::getenv("TERM");
  decoder_.SetLinuxConsole(linuxConsole_ || (termName && std::strncmp(termName, "linux", 5) == 0));
  wantAudio_ = !linuxConsole_ && LocalDesktopSession();

  // Bracketed paste, where the terminal describes it (xterm, tmux) or where
  // it is the common one behind a screen-compatible TERM.
  if ((caps_.pasteOn.empty() || caps_.pasteOff.empty()) && termName &&
      std::strncmp(termName, "screen", 6) == 0) {
    caps_.pasteOn = "\x1b[?2004h";
    caps_.pasteOff = "\x1b[?2004l";
  }
  // Inside tmux or screen, a TERM of xterm's says more than the multiplexer
  // does: it erases in the terminal's own colours, and tmux may lose a
  // repeat (rep) whose character came in an earlier read.
  bool multiplexed = std::getenv("TMUX") || std::getenv("STY");
  trustBce_ = caps_.bce && !multiplexed;
  if (multiplexed) caps_.rep.clear();
  signals::ArmCrashRestore(STDIN_FILENO, saved_, outFd_, LeaveSequence(), linuxConsole_);
  CheckSize();
  EnterProgramMode();
}

// The alternate screen, the line-drawing set ready, the cursor shown,
// bracketed paste on; the screen is then drawn again in full.
void Terminal::EnterProgramMode() {
  out_ += caps_.smcup + caps_.enacs + caps_.cnorm + caps_.pasteOn;
  faceKnown_ = false;
  acsOn_ = false;
  curY_ = curX_ = -1;
  pendingWrap_ = false;
  fullRedraw_ = true;
  Flush();
}

// What gives the terminal back: the line-drawing set left, attributes off,
// bracketed paste off, the cursor shown, the alternate screen left.
std::string Terminal::LeaveSequence() const {
  std::string s;
  if (!caps_.sgr0EndsAcs) s += caps_.rmacs;
  return s + caps_.sgr0 + caps_.pasteOff + caps_.cnorm + caps_.rmcup;
}

void Terminal::LeaveProgramMode() {
  out_ += LeaveSequence();
  Flush();
  faceKnown_ = false;
  acsOn_ = false;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

// Writes what the drawing has gathered, in as few writes as it takes.
void Terminal::Flush() {
  std::size_t done = 0;
  while (done < out_.size() && !outputLost_) {
    ssize_t n = write(outFd_, out_.data() + done, out_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{outFd_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else if (n < 0 && errno != EINTR) {
      outputLost_ = true;  // the terminal is gone: the key loop sees it too
    }
  }
  out_.clear();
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
Face Terminal::FaceOf(std::uint8_t attr, bool reverse) const {
  if (!reverse && facesReady_) return faces_[attr];
  int fg = attr & 15, bg = (attr >> 4) & 7;
  Face f;
  if (colours16_) {
    f.fg = Ansi(fg & 7) + (fg & 8);
    f.bg = Ansi(bg);
  } else if (colours8_) {
    f.fg = Ansi(fg & 7);
    f.bg = Ansi(bg);
    f.bold = (fg & 8) != 0;
  } else {
    f.bold = (fg & 8) != 0;
    reverse = reverse != (bg != 0);
  }
  f.rev = reverse;
  f.blink = (attr & 0x80) && blink_;
  return f;
}

void Terminal::ResetFace() {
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
void Terminal::SetFace(const Face& wanted, bool blank) {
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
}

bool Terminal::GlyphUsesAcs(std::uint8_t ch) const {
  if (utf8_) return false;
  AsciiGlyph g = AsciiFallback(ch);
  return g.acs && caps_.acs[static_cast<unsigned char>(g.acs)];
}

void Terminal::PutGlyph(std::uint8_t ch) {
  if (utf8_) {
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
std::string Terminal::Horizontal(int row, int from, int to) const {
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
          ok = bg == face_.bg && rev == face_.rev && !(acsOn_ && !utf8_);
        } else {
          Face f{static_cast<int>((look >> 8) & 31) - 1, bg, ((look >> 17) & 1) != 0,
                 ((look >> 18) & 1) != 0, rev};
          ok = f == face_ && GlyphUsesAcs(ch) == acsOn_;
        }
        if (!ok) break;
        if (utf8_) {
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

std::string Terminal::Vertical(int from, int to) const {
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
void Terminal::AfterLastColumn() {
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

void Terminal::MoveTo(int y, int x) {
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

// The whole terminal blank: in the screen's normal colours where erasing
// takes the current background, else in the terminal's own.
void Terminal::ClearAll() {
  Face blankFace = FaceOf(7, false);
  bool ownColours = trustBce_ || blankFace == Face{};
  if (ownColours)
    SetFace(blankFace, true);
  else
    ResetFace();
  out_ += caps_.clear;
  Look blank = LookOf(' ', ownColours ? blankFace : Face{});
  if (caps_.clear.empty()) blank = Unknown;
  for (auto& row : shown_)
    for (Look& l : row) l = blank;
  curY_ = curX_ = caps_.clear.empty() ? -1 : 0;
  pendingWrap_ = false;
}

// Scrolls the whole terminal up by the number of rows that makes the most
// rows of the view match what it is to show, when that is two rows or more
// better than drawing in place. Beyond the view the terminal is blank, so
// scrolling it all keeps it so; the rows that come in are drawn afresh.
void Terminal::ScrollUp() {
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
  Face around = trustBce_ ? FaceOf(7, false) : Face{};
  if (!(faceKnown_ && face_ == around)) {
    if (trustBce_)
      SetFace(around, false);
    else
      ResetFace();
  }
  MoveTo(termRows_ - 1, 0);
  out_ += scroll;
  std::memmove(shown_[0], shown_[bestRows], sizeof shown_[0] * (Rows - bestRows));
  for (int y = Rows - bestRows; y < Rows; ++y)
    for (Look& l : shown_[y]) l = Unknown;
}

// The 80x25 screen stands at the top left; what lies beyond it stays blank.
// A smaller terminal shows the part of the screen that holds the cursor, and
// a notice on the line below it.
void Terminal::Draw() {
  if (!display_ || outputLost_) return;
  if (!fullRedraw_ && screen.Generation() == drawnGeneration_) return;
  int height = termRows_, width = termCols_;
  bool small = height < Rows || width < Cols;
  int shownRows = std::min(height, Rows);
  int noticeY = -1;
  if (small && height > 0) {
    noticeY = std::min(height - 1, Rows);
    shownRows = noticeY;
  }
  int shownCols = std::min(width, Cols);
  int cursorY = screen.Row() - 1, cursorX = screen.Col() - 1;
  int top = shownRows > 0 ? std::max(0, cursorY - shownRows + 1) : 0;
  int left = shownCols > 0 ? std::max(0, cursorX - shownCols + 1) : 0;
  if (top != viewTop_ || left != viewLeft_) fullRedraw_ = true;
  viewTop_ = top;
  viewLeft_ = left;
  if (fullRedraw_) {
    ClearAll();
    fullRedraw_ = false;
  }

  // The wanted view: its cells and looks.
  auto& want = want_;
  int viewRows = noticeY >= 0 ? noticeY + 1 : shownRows;
  std::string notice;
  if (noticeY >= 0) {
    notice = SmallWindowNotice(height, width);
    notice.resize(static_cast<std::size_t>(shownCols), ' ');
  }
  for (int y = 0; y < viewRows; ++y)
    for (int x = 0; x < shownCols; ++x) {
      Want& w = want[y][x];
      if (y == noticeY) {
        w.ch = static_cast<std::uint8_t>(notice[static_cast<std::size_t>(x)]);
        w.face = FaceOf(7, true);
      } else {
        const Cell& c = screen.At(left + x + 1, top + y + 1);
        w.ch = c.ch;
        w.face = FaceOf(c.attr, false);
      }
      w.look = LookOf(w.ch, w.face);
    }

  // The screen moved up by whole rows (a listing going on): the terminal
  // scrolls them, and only the rows that come in are drawn.
  if (!small && (!caps_.ind.empty() || !caps_.indn.empty())) ScrollUp();

  bool bottomRightScrolls = caps_.am && !caps_.xenl;
  for (int y = 0; y < viewRows; ++y) {
    Look* shown = shown_[y];
    int x = 0;
    while (x < shownCols) {
      if (shown[x] == want[y][x].look ||
          (bottomRightScrolls && y == height - 1 && x == width - 1)) {
        ++x;
        continue;
      }
      MoveTo(y, x);
      const Want& w = want[y][x];
      bool blank = IsBlank(w.ch);
      SetFace(w.face, false);
      // Erasing fills with the current background where the terminal does
      // so (trustBce_), else with the terminal's own colours.
      bool erases = !face_.rev && (trustBce_ || (face_.fg < 0 && face_.bg < 0));
      if (blank && erases) {
        // The rest of the row blank alike: one erase to its end.
        int end = x;
        int changed = 0;
        while (end < shownCols && want[y][end].look == w.look) changed += shown[end++] != w.look;
        if (end == shownCols && !caps_.el.empty() && caps_.el.size() < std::size_t(changed)) {
          out_ += caps_.el;
          for (int i = x; i < end; ++i) shown[i] = w.look;
          x = end;
          continue;
        }
        int run = end - x;
        if (!caps_.ech.empty() && run > 1) {
          std::string erase = Param(caps_.ech, run);
          std::string past = Horizontal(y, x, x + run);
          if (!erase.empty() && erase.size() + (end < shownCols ? past.size() : 0) <
                                    static_cast<std::size_t>(run)) {
            out_ += erase;
            for (int i = x; i < end; ++i) shown[i] = w.look;
            x = end;
            continue;
          }
        }
      }
      // A run of the same character: repeated by the terminal.
      if (!caps_.rep.empty() && !GlyphUsesAcs(w.ch) &&
          (utf8_ ? GlyphUtf8(w.ch).size() == 1 : true)) {
        int end = x + 1;
        while (end < shownCols && want[y][end].look == w.look && shown[end] != w.look) ++end;
        int run = end - x;
        if (run > 2) {
          char c = utf8_ ? GlyphUtf8(w.ch)[0] : AsciiFallback(w.ch).ch;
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
            if (end >= width) AfterLastColumn();
            continue;
          }
        }
      }
      PutGlyph(w.ch);
      shown[x] = w.look;
      ++x;
      curX_ = x;
      // After the last column the cursor's place depends on the terminal.
      if (x >= width) AfterLastColumn();
    }
  }
  // The rendition of the cell under the cursor, where the next character
  // typed is most likely to go: it then costs that character alone.
  if (shownRows > 0) SetFace(FaceOf(screen.At(cursorX + 1, cursorY + 1).attr, false), false);
  if (shownRows > 0)
    MoveTo(cursorY - top, cursorX - left);
  else
    MoveTo(std::max(0, noticeY), 0);
  Flush();
  drawnGeneration_ = screen.Generation();
  // The sound device is opened once the first screen is out.
  if (wantAudio_) {
    wantAudio_ = false;
    audio_.Open();
  }
}

void Terminal::CheckSize() {
  winsize ws{};
  if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    termRows_ = ws.ws_row;
    termCols_ = ws.ws_col;
  } else {
    int height = tigetnum("lines"), width = tigetnum("cols");
    if (height > 0) termRows_ = height;
    if (width > 0) termCols_ = width;
  }
  fullRedraw_ = true;
}

// Ctrl-Z: the terminal as the shell wants it, stopped until continued, then
// the screen as it was, at the window's size of then.
void Terminal::Suspend() {
  SpeakerOff();
  if (display_)
    LeaveProgramMode();
  else if (rawTty_)
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  signals::StopSelf();
  Resume();
}

// After a stop, the shell may have changed the terminal's modes and drawn
// over the screen.
void Terminal::Resume() {
  if (display_) {
    tcsetattr(STDIN_FILENO, TCSANOW, &rawModes_);
    EnterProgramMode();
    CheckSize();
  } else if (rawTty_) {
    tcsetattr(STDIN_FILENO, TCSANOW, &rawModes_);
  }
}

void Terminal::CheckSignals() {
  signals::TakePending();
  if (int sig = signals::StopSignal()) Exit(128 + sig);
  if (signals::TakeSuspend()) {
    signals::TakeContinued();
    Suspend();
  }
  // Stopped and continued by someone else.
  if (signals::TakeContinued()) Resume();
  if (signals::TakeResized() && display_) CheckSize();
}

// The model for a test: the number of keys read, the cursor, then each row
// as 80 cells of two hexadecimal bytes (character, attribute). Written to a
// new file that replaces the old one, so a reader never sees half of it.
void Terminal::DumpModel() {
  std::string text = std::to_string(keysRead_) + " " + std::to_string(screen.Col()) + " " +
                     std::to_string(screen.Row()) + "\n";
  static constexpr char Hex[] = "0123456789abcdef";
  for (int row = 1; row <= Rows; ++row) {
    for (int col = 1; col <= Cols; ++col) {
      const Cell& c = screen.At(col, row);
      text += Hex[c.ch >> 4];
      text += Hex[c.ch & 15];
      text += Hex[c.attr >> 4];
      text += Hex[c.attr & 15];
    }
    text += '\n';
  }
  std::string tmp = std::string(dumpPath_) + ".new";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok) std::rename(tmp.c_str(), dumpPath_);
  }
}

Key Terminal::ReadKey() {
  for (;;) {
    CheckSignals();
    std::int64_t now = MonotonicMs();
    // Keys already there are taken before drawing: one frame for them all.
    if (auto k = decoder_.Next(now)) {
      ++keysRead_;
      return *k;
    }
    Draw();
    if (endOfInput_) {
      decoder_.Flush();
      if (auto k = decoder_.Next(now)) {
        ++keysRead_;
        return *k;
      }
      Exit(128 + SIGHUP);
    }
    if (dumpPath_ && decoder_.Deadline() == KeyDecoder::NoDeadline) DumpModel();
    // Sleeps until input, a signal, or the decoder's deadline (a lone Esc).
    timespec wait{};
    timespec* timeout = nullptr;
    if (std::int64_t deadline = decoder_.Deadline(); deadline != KeyDecoder::NoDeadline) {
      std::int64_t ms = std::max<std::int64_t>(0, deadline - now);
      wait.tv_sec = static_cast<time_t>(ms / 1000);
      wait.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
      timeout = &wait;
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (ppoll(&p, 1, timeout, signals::WaitMask()) <= 0) continue;
    if (p.revents & POLLNVAL) {
      endOfInput_ = true;  // no standard input at all
      continue;
    }
    char buf[512];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0)
      decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), MonotonicMs());
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      endOfInput_ = true;  // end of file, or EIO: the terminal is gone
  }
}

// The Linux console's tone generator, else the default audio output of a
// local desktop session, else the terminal's bell. Nothing sounds without a
// terminal: a script's run stays quiet.
void Terminal::SpeakerOn(unsigned hz, unsigned expectedMs) {
  if (!display_) return;
  // A beep goes with what the screen shows; a click (a few ms, as a field
  // is left) does not wait for a frame of its own: the next wait for a key
  // draws the screen as the program leaves it, without the states between.
  if (expectedMs >= 100) Draw();
  if (hz == 0) return;
  if (linuxConsole_) {
    unsigned period = 1193180 / std::clamp(hz, 19u, 1193180u);
    // With a length, the console stops the tone by itself even if this
    // process is killed; SpeakerOff ends it at the program's own time.
    unsigned ms = std::min(expectedMs + 50, 0xFFFFu);
    if (ioctl(STDIN_FILENO, KDMKTONE, (ms << 16) | (period & 0xFFFF)) == 0 ||
        ioctl(STDIN_FILENO, KIOCSOUND, period) == 0) {
      speakerOn_ = true;
      return;
    }
  }
  // The first tone may come while the device is still being opened.
  AudioOutput::State audio = audio_.Await(250);
  if (audio == AudioOutput::State::Ready) {
    audio_.Play(hz, expectedMs);
    return;
  }
  // A bell cannot be short: only the error beep rings it, the click stays silent.
  if (expectedMs >= 100) {
    out_ += caps_.bel;
    Flush();
  }
}

void Terminal::SpeakerOff() {
  if (!speakerOn_) return;
  ioctl(STDIN_FILENO, KIOCSOUND, 0);
  speakerOn_ = false;
}

void Terminal::DelayMs(unsigned ms) {
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  timespec rem{};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &req, &rem) == EINTR) req = rem;
}

TimeOfDay Terminal::GetTime() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm t{};
  localtime_r(&ts.tv_sec, &t);
  return TimeOfDay{t.tm_hour, t.tm_min, std::min(t.tm_sec, 59),
                   static_cast<int>(ts.tv_nsec / 10000000)};
}

Date Terminal::GetDate() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return Date{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

void Terminal::SleepTick() {
  constexpr long Tick = 10000000;  // 10 ms, the clock's hundredths
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  long next = (ts.tv_nsec / Tick + 1) * Tick;
  timespec until{ts.tv_sec, next};
  if (next >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec = next - 1000000000L;
  }
  while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// Rows 1..lastRow in colour, for the terminal after the end: the normal
// attribute (7) in the terminal's own colours, each row back to them at its
// end.
std::string Terminal::ColouredText(int lastRow) {
  out_.clear();
  faceKnown_ = true;
  face_ = Face{};
  acsOn_ = false;
  for (int row = 1; row <= lastRow; ++row) {
    int end = screen.UsedLength(row);
    for (int col = 1; col <= end; ++col) {
      const Cell& cell = screen.At(col, row);
      SetFace(cell.attr == 7 ? Face{} : FaceOf(cell.attr, false), false);
      if (utf8_)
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

void Terminal::Restore() {
  if (restored_) return;
  restored_ = true;
  SpeakerOff();
  audio_.Close(500);
  std::string text;
  if (display_) {
    LeaveProgramMode();
    signals::DisarmCrashRestore();
    // The rows in use, in colour, where the shell left its cursor; its
    // prompt comes below them. Without a terminal on stdout, the plain text.
    if (isatty(STDOUT_FILENO))
      text = ColouredText(LastUsedRow(screen));
    else
      text = PlainScreenText(screen) + (report_.empty() ? "" : report_ + "\n");
  } else {
    if (rawTty_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    signals::DisarmCrashRestore();
    // For a script: the whole screen, then the fatal report on a line of its own.
    text = PlainScreenText(screen);
    if (!report_.empty()) text += report_ + "\n";
  }
  std::size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
  int err = written < text.size() ? errno : 0;
  if (std::fflush(stdout) != 0 && err == 0) err = errno;
  // A final screen that cannot be written (a closed pipe, a full disk) is
  // said on stderr; the run's exit code stays what it is.
  if (written < text.size() || err != 0)
    std::fprintf(stderr, "The final screen could not be written: %s.\n",
                 std::strerror(err ? err : EIO));
}

void Terminal::Exit(int code) {
  // A stop asked for while the program was finishing its work still counts.
  signals::TakePending();
  if (code == 0 && signals::StopSignal()) code = 128 + signals::StopSignal();
  Draw();
  Restore();
  std::exit(code);
}

}  // namespace

Platform& StartTerminal() {
  static Terminal terminal;
  terminal.Start();
  Install(terminal);
  return terminal;
}

}  // namespace console
