#include "console/terminal.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <exception>
#include <string>

#include "console/cp850.h"
#include "console/keys.h"
#include "console/terminal_audio.h"

namespace console {

namespace {

// ---------------------------------------------------------------------------
// Signals. The ones the key loop acts on (Deferred) stay blocked except while
// it waits for input, so that they are taken at that one point, never in the
// middle of a file write; their handlers only set flags. The crash handler
// restores the terminal with async-signal-safe calls only.

volatile std::sig_atomic_t StopSignal = 0;
volatile std::sig_atomic_t Resized = 0;
volatile std::sig_atomic_t Continued = 0;
volatile std::sig_atomic_t SuspendAsked = 0;
volatile std::sig_atomic_t TerminalRestored = 0;

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t Deferred;  // blocked outside the wait for input
sigset_t WaitMask;  // the mask while waiting: the process's own, less Deferred

// What the crash handler writes and sets: prepared while the terminal starts.
struct CrashRestore {
  bool armed = false;
  bool speaker = false;  // the tone generator of a Linux console may be on
  termios saved{};
  int outFd = STDOUT_FILENO;  // where the drawing goes
  char exitSequence[256] = {};
  std::size_t exitLength = 0;
} Crash;

void OnStopSignal(int sig) { StopSignal = sig; }
void OnResize(int) { Resized = 1; }
void OnContinue(int) { Continued = 1; }
void OnSuspend(int) { SuspendAsked = 1; }

void OnCrashSignal(int sig) {
  if (Crash.armed && !TerminalRestored) {
    TerminalRestored = 1;
    if (Crash.speaker) ioctl(STDIN_FILENO, KIOCSOUND, 0);
    ssize_t ignored = write(Crash.outFd, Crash.exitSequence, Crash.exitLength);
    (void)ignored;
    tcsetattr(STDIN_FILENO, TCSANOW, &Crash.saved);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Installs handler for sig unless keepIgnored and the signal is ignored (as
// nohup leaves SIGHUP); says whether the handler is in place.
bool Handle(int sig, void (*handler)(int), bool keepIgnored) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (keepIgnored && old.sa_handler == SIG_IGN) return false;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: the wait for input ends at once
  sigaction(sig, &sa, nullptr);
  return true;
}

// Lets the handlers of Deferred signals that are pending run now.
void TakePendingSignals() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  bool any = false;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&Deferred, sig) == 1 && sigismember(&pending, sig) == 1) any = true;
  if (!any) return;
  sigset_t old;
  sigprocmask(SIG_SETMASK, &WaitMask, &old);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

std::int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---------------------------------------------------------------------------
// Glyphs for a terminal that cannot show Unicode: readable ASCII, and VT100
// line drawing (its acsc letter) where the terminal has it.

struct AsciiGlyph {
  char ch;   // always usable
  char acs;  // 0, or the alternate character set letter to prefer
};

// Box drawing characters, single and double lines alike, by the VT100 line
// piece that draws them.
struct BoxChar {
  char32_t cp;
  char acs;
};
constexpr BoxChar BoxChars[] = {
    {0x2500, 'q'}, {0x2550, 'q'}, {0x2502, 'x'}, {0x2551, 'x'}, {0x250C, 'l'}, {0x2554, 'l'},
    {0x2510, 'k'}, {0x2557, 'k'}, {0x2514, 'm'}, {0x255A, 'm'}, {0x2518, 'j'}, {0x255D, 'j'},
    {0x251C, 't'}, {0x2560, 't'}, {0x2524, 'u'}, {0x2563, 'u'}, {0x252C, 'w'}, {0x2566, 'w'},
    {0x2534, 'v'}, {0x2569, 'v'}, {0x253C, 'n'}, {0x256C, 'n'},
};

struct OtherChar {
  char32_t cp;
  AsciiGlyph glyph;
};
constexpr OtherChar OtherChars[] = {
    {0x2591, {'#', 'a'}}, {0x2592, {'#', 'a'}}, {0x2593, {'#', 'a'}}, {0x2588, {'#', '0'}},
    {0x2584, {'#', '0'}}, {0x2580, {'#', '0'}}, {0x25A0, {'#', 0}},   {0x2192, {'>', '+'}},
    {0x2190, {'<', ','}}, {0x2191, {'^', '-'}}, {0x2193, {'v', '.'}}, {0x25BA, {'>', 0}},
    {0x25C4, {'<', 0}},   {0x25B2, {'^', 0}},   {0x25BC, {'v', 0}},   {0x2195, {'|', 0}},
    {0x2194, {'-', 0}},   {0x21A8, {'|', 0}},   {0x2666, {'*', '`'}}, {0x2022, {'*', '~'}},
    {0x25CB, {'o', 0}},   {0x25D8, {'#', 0}},   {0x25D9, {'#', 0}},   {0x0131, {'i', 0}},
    {0x0192, {'f', 0}},   {0x2017, {'=', 0}},   {0x203C, {'!', 0}},   {0x221F, {'L', 0}},
    {0x2302, {'^', 0}},   {0x263A, {'o', 0}},   {0x263B, {'o', 0}},   {0x2665, {'*', 0}},
    {0x2663, {'*', 0}},   {0x2660, {'*', 0}},   {0x2642, {'o', 0}},   {0x2640, {'o', 0}},
    {0x266A, {'d', 0}},   {0x266B, {'d', 0}},   {0x263C, {'*', 0}},
};

// U+00A0..U+00FF: accented letters as their base letter.
constexpr std::string_view Latin1Ascii =
    " !cLoY|S\"ca<--r-o+23'uP.,1o>????"
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";
static_assert(Latin1Ascii.size() == 96);

AsciiGlyph ToAscii(std::uint8_t b) {
  char32_t g = Cp850Glyph(b);
  if (g >= 0x20 && g < 0x7F) return {static_cast<char>(g), 0};
  if (g >= 0xA0 && g <= 0xFF) return {Latin1Ascii[g - 0xA0], 0};
  for (const BoxChar& box : BoxChars)
    if (box.cp == g) {
      char ch = box.acs == 'q' ? '-' : box.acs == 'x' ? '|' : '+';
      return {ch, box.acs};
    }
  for (const OtherChar& o : OtherChars)
    if (o.cp == g) return o.glyph;
  return {'?', 0};
}

const cchar_t* WideAcs(char letter) {
  switch (letter) {
    case 'q':
      return WACS_HLINE;
    case 'x':
      return WACS_VLINE;
    case 'l':
      return WACS_ULCORNER;
    case 'k':
      return WACS_URCORNER;
    case 'm':
      return WACS_LLCORNER;
    case 'j':
      return WACS_LRCORNER;
    case 't':
      return WACS_LTEE;
    case 'u':
      return WACS_RTEE;
    case 'w':
      return WACS_TTEE;
    case 'v':
      return WACS_BTEE;
    case 'n':
      return WACS_PLUS;
    case 'a':
      return WACS_CKBOARD;
    case '0':
      return WACS_BLOCK;
    case '+':
      return WACS_RARROW;
    case ',':
      return WACS_LARROW;
    case '-':
      return WACS_UARROW;
    case '.':
      return WACS_DARROW;
    case '`':
      return WACS_DIAMOND;
    case '~':
      return WACS_BULLET;
    default:
      return nullptr;
  }
}

// PC colour number to ANSI: bits 0 (blue) and 2 (red) change places.
int Ansi(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

// The screen as plain text: each of the 25 rows with trailing blanks
// removed, glyphs in UTF-8.
std::string PlainScreenText(const Screen& s) {
  std::string out;
  for (int row = 1; row <= Rows; ++row) {
    int end = Cols;
    while (end > 0 && (s.At(end, row).ch == ' ' || s.At(end, row).ch == 0)) --end;
    out += GlyphsToUtf8(s.RowBytes(row).substr(0, static_cast<std::size_t>(end)));
    out += '\n';
  }
  return out;
}

int LastUsedRow(const Screen& s) {
  for (int row = Rows; row >= 1; --row)
    for (int col = 1; col <= Cols; ++col)
      if (s.At(col, row).ch != ' ' && s.At(col, row).ch != 0) return row;
  return 0;
}

// A terminfo string capability, or "" when the terminal has none.
std::string Cap(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (!s || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

std::string CapParam(const char* name, int value) {
  std::string cap = Cap(name);
  if (cap.empty()) return {};
  const char* s = tiparm(cap.c_str(), value);
  return s ? s : "";
}

// The line shown in a terminal smaller than the screen, in its place below
// what fits.
std::wstring SmallWindowNotice(int height, int width, bool utf8) {
  wchar_t text[128];
  std::swprintf(text, 128,
                utf8 ? L"Fen\u00eatre trop petite : agrandir \u00e0 80x25 (%dx%d)"
                     : L"Fenetre trop petite : agrandir a 80x25 (%dx%d)",
                width, height);
  return text;
}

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
  void StartCurses();
  void SetKeyboardMode();
  void Draw();
  void PutCell(int y, int x, const Cell& cell);
  void CheckSignals();
  void CheckSize();
  void Suspend();
  void RestoreModes();
  void PasteMode(bool on);
  std::string AttrSequence(std::uint8_t attr) const;
  std::string ColouredText(int lastRow) const;

  bool started_ = false;
  bool restored_ = false;
  bool curses_ = false;
  bool utf8_ = false;
  bool linuxConsole_ = false;
  bool speakerOn_ = false;
  bool colours16_ = false;
  bool colours8_ = false;
  bool blink_ = false;
  bool fullRedraw_ = true;
  bool endOfInput_ = false;
  bool rawTty_ = false;  // no curses, but stdin is a terminal set to raw input
  bool wantAudio_ = false;
  std::uint64_t drawnGeneration_ = 0;
  bool drawnOnce_ = false;
  SCREEN* term_ = nullptr;
  FILE* out_ = nullptr;
  termios rawModes_{};
  std::string pasteOn_, pasteOff_;
  std::string report_;  // UTF-8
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
  std::setlocale(LC_ALL, "");
  // Numbers are formatted and parsed with a decimal point, whatever the locale.
  std::setlocale(LC_NUMERIC, "C");
  tzset();
  // A closed standard stream gets /dev/null, so that no file the program
  // opens later takes its number (and is read as keys or written as text).
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) != fd) break;
  bool tty = isatty(STDIN_FILENO);

  // Ours before ncurses starts, so that it installs none of its own (it does
  // so only for signals at their default).
  sigemptyset(&Deferred);
  for (int sig : StopSignals)
    if (Handle(sig, OnStopSignal, true)) sigaddset(&Deferred, sig);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Handle(sig, OnCrashSignal, false);
  Handle(SIGWINCH, OnResize, false);
  Handle(SIGCONT, OnContinue, false);
  sigaddset(&Deferred, SIGWINCH);
  sigaddset(&Deferred, SIGCONT);
  // Without a terminal there is nothing to give back on a stop: the default.
  if (tty && Handle(SIGTSTP, OnSuspend, true)) sigaddset(&Deferred, SIGTSTP);
  // Threads started later (the audio player) inherit the blocked set, so
  // every one of these signals comes to the key loop.
  sigprocmask(SIG_BLOCK, &Deferred, &WaitMask);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&Deferred, sig) == 1) sigdelset(&WaitMask, sig);
  PreviousTerminate = std::set_terminate(OnTerminate);
  std::atexit(AtExit);

  if (tty) StartCurses();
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

void Terminal::StartCurses() {
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (tcgetattr(STDIN_FILENO, &Crash.saved) != 0) return;
  out_ = isatty(STDOUT_FILENO) ? stdout : std::fopen("/dev/tty", "w");
  if (!out_) out_ = stdout;
  term_ = newterm(nullptr, out_, stdin);
  if (!term_) {
    std::fprintf(stderr, "The terminal (TERM=%s) is unknown: running without a display.\n",
                 std::getenv("TERM") ? std::getenv("TERM") : "");
    // Keys still come one by one, unechoed, as the decoder wants them.
    termios raw = Crash.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    rawTty_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    if (rawTty_) SetKeyboardMode();
    Crash.armed = rawTty_;
    return;
  }
  curses_ = true;
  raw();
  noecho();
  nonl();
  SetKeyboardMode();
  // What endwin() leaves and a later refresh comes back to.
  def_prog_mode();
  // ncurses must not peek at the input while drawing: the bytes are ours.
  typeahead(-1);
  curs_set(1);
  leaveok(stdscr, FALSE);

  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
      colours16_ = true;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
          init_pair(static_cast<short>(1 + bg * 16 + fg),
                    static_cast<short>(Ansi(fg & 7) + (fg & 8)), static_cast<short>(Ansi(bg)));
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      // 64 pairs, 7 on 0 being pair 0 (which cannot be redefined).
      colours8_ = true;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg)
          if (int pair = bg * 8 + 7 - fg; pair != 0)
            init_pair(static_cast<short>(pair), static_cast<short>(Ansi(fg)),
                      static_cast<short>(Ansi(bg)));
    }
  }
  blink_ = (termattrs() & A_BLINK) != 0;

  int mode;
  linuxConsole_ = ioctl(STDIN_FILENO, KDGETMODE, &mode) == 0;
  const char* termName = std::getenv("TERM");
  decoder_.SetLinuxConsole(linuxConsole_ || (termName && std::strncmp(termName, "linux", 5) == 0));
  wantAudio_ = !linuxConsole_ && LocalDesktopSession();

  // Bracketed paste, where the terminal describes it (xterm, tmux) or where
  // it is the common one behind a screen-compatible TERM.
  pasteOn_ = Cap("BE");
  pasteOff_ = Cap("BD");
  if ((pasteOn_.empty() || pasteOff_.empty()) && termName &&
      std::strncmp(termName, "screen", 6) == 0) {
    pasteOn_ = "\x1b[?2004h";
    pasteOff_ = "\x1b[?2004l";
  }
  PasteMode(true);

  // What the crash handler writes: paste mode off, attributes off, cursor
  // shown, the alternate screen left.
  std::string seq = pasteOff_ + Cap("sgr0") + Cap("cnorm") + Cap("rmcup");
  seq = seq.substr(0, sizeof Crash.exitSequence);
  std::memcpy(Crash.exitSequence, seq.data(), seq.size());
  Crash.exitLength = seq.size();
  Crash.speaker = linuxConsole_;
  Crash.outFd = fileno(out_);
  Crash.armed = true;
}

// Written at once, beside ncurses' own buffered output: the mode does not
// depend on what is drawn before or after it.
void Terminal::PasteMode(bool on) {
  const std::string& seq = on ? pasteOn_ : pasteOff_;
  if (!curses_ || seq.empty()) return;
  std::fputs(seq.c_str(), out_);
  std::fflush(out_);
}

void Terminal::PutCell(int y, int x, const Cell& cell) {
  int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (colours16_) {
    pair = static_cast<short>(1 + bg * 16 + fg);
  } else if (colours8_) {
    pair = static_cast<short>(bg * 8 + 7 - (fg & 7));
    if (fg & 8) attrs |= A_BOLD;
  } else {
    if (bg != 0) attrs |= A_REVERSE;
    if (fg & 8) attrs |= A_BOLD;
  }
  if ((cell.attr & 0x80) && blink_) attrs |= A_BLINK;

  cchar_t cc;
  wchar_t text[CCHARW_MAX + 1] = {};
  if (utf8_) {
    text[0] = static_cast<wchar_t>(Cp850Glyph(cell.ch));
  } else {
    AsciiGlyph g = ToAscii(cell.ch);
    const cchar_t* acs = g.acs ? WideAcs(g.acs) : nullptr;
    attr_t acsAttrs = 0;
    short acsPair = 0;
    if (acs && getcchar(acs, text, &acsAttrs, &acsPair, nullptr) != ERR && text[0] != 0) {
      attrs |= acsAttrs;
    } else {
      text[0] = static_cast<unsigned char>(g.ch);
      text[1] = 0;
    }
  }
  setcchar(&cc, text, attrs, pair, nullptr);
  mvwadd_wch(stdscr, y, x, &cc);
}

// The 80x25 screen stands at the top left; what lies beyond it stays blank.
// A smaller terminal shows the part of the screen that holds the cursor, and
// a notice on the line below it.
void Terminal::Draw() {
  if (!curses_) return;
  if (drawnOnce_ && !fullRedraw_ && screen.Generation() == drawnGeneration_) return;
  int height = LINES, width = COLS;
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

  werase(stdscr);
  for (int y = 0; y < shownRows; ++y)
    for (int x = 0; x < shownCols; ++x) PutCell(y, x, screen.At(left + x + 1, top + y + 1));
  if (noticeY >= 0) {
    std::wstring notice = SmallWindowNotice(height, width, utf8_);
    notice.resize(static_cast<std::size_t>(width), L' ');
    wattron(stdscr, A_REVERSE);
    mvwaddnwstr(stdscr, noticeY, 0, notice.c_str(), width);
    wattroff(stdscr, A_REVERSE);
  }
  if (shownRows > 0)
    wmove(stdscr, cursorY - top, cursorX - left);
  else
    wmove(stdscr, std::max(0, noticeY), 0);
  if (fullRedraw_) {
    clearok(curscr, TRUE);
    fullRedraw_ = false;
  }
  wnoutrefresh(stdscr);
  doupdate();
  drawnGeneration_ = screen.Generation();
  drawnOnce_ = true;
  // The sound device is opened once the first screen is out.
  if (wantAudio_) {
    wantAudio_ = false;
    audio_.Open();
  }
}

void Terminal::CheckSize() {
  winsize ws{};
  if (ioctl(fileno(out_), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  fullRedraw_ = true;
}

// Ctrl-Z: the terminal as the shell wants it, stopped until continued, then
// the screen as it was, at the window's size of then.
void Terminal::Suspend() {
  SpeakerOff();
  if (curses_) {
    PasteMode(false);
    endwin();
  } else if (rawTty_) {
    tcsetattr(STDIN_FILENO, TCSANOW, &Crash.saved);
  }
  struct sigaction dfl {
  }, own{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &own);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  std::raise(SIGTSTP);  // blocked: pending until the next line
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  // Continued.
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &own, nullptr);
  RestoreModes();
}

// After a stop, the shell may have changed the terminal's modes and drawn
// over the screen.
void Terminal::RestoreModes() {
  if (curses_) {
    reset_prog_mode();
    PasteMode(true);
    CheckSize();
  } else if (rawTty_) {
    tcsetattr(STDIN_FILENO, TCSANOW, &rawModes_);
  }
}

void Terminal::CheckSignals() {
  TakePendingSignals();
  if (StopSignal) Exit(128 + StopSignal);
  if (SuspendAsked) {
    SuspendAsked = 0;
    Continued = 0;
    Suspend();
  }
  if (Continued) {
    // Stopped and continued by someone else.
    Continued = 0;
    RestoreModes();
  }
  if (Resized) {
    Resized = 0;
    if (curses_) CheckSize();
  }
}

Key Terminal::ReadKey() {
  for (;;) {
    CheckSignals();
    Draw();
    std::int64_t now = MonotonicMs();
    if (auto k = decoder_.Next(now)) return *k;
    if (endOfInput_) {
      decoder_.Flush();
      if (auto k = decoder_.Next(now)) return *k;
      Exit(128 + SIGHUP);
    }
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
    if (ppoll(&p, 1, timeout, &WaitMask) <= 0) continue;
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
  if (!curses_) return;
  // The sound goes with what the screen shows.
  Draw();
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
  if (expectedMs >= 100) beep();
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

// The terminal's own sequences for a PC attribute; 7 (the normal attribute)
// is the terminal's default. Bright foregrounds are bold where the terminal
// has only 8 colours.
std::string Terminal::AttrSequence(std::uint8_t attr) const {
  std::string s = Cap("sgr0");
  if (attr == 7) return s;
  int fg = attr & 15, bg = (attr >> 4) & 7;
  if (colours16_) {
    s += CapParam("setaf", Ansi(fg & 7) + (fg & 8)) + CapParam("setab", Ansi(bg));
  } else if (colours8_) {
    if (fg & 8) s += Cap("bold");
    s += CapParam("setaf", Ansi(fg & 7)) + CapParam("setab", Ansi(bg));
  } else {
    if (fg & 8) s += Cap("bold");
    if (bg != 0) s += Cap("rev");
  }
  if ((attr & 0x80) && blink_) s += Cap("blink");
  return s;
}

// Rows 1..lastRow in colour, for the terminal after the end.
std::string Terminal::ColouredText(int lastRow) const {
  std::string out;
  for (int row = 1; row <= lastRow; ++row) {
    int end = Cols;
    while (end > 0 && (screen.At(end, row).ch == ' ' || screen.At(end, row).ch == 0)) --end;
    int current = 7;
    for (int col = 1; col <= end; ++col) {
      const Cell& cell = screen.At(col, row);
      if (cell.attr != current) {
        out += AttrSequence(cell.attr);
        current = cell.attr;
      }
      if (utf8_)
        out += GlyphsToUtf8(std::string_view(reinterpret_cast<const char*>(&cell.ch), 1));
      else
        out += ToAscii(cell.ch).ch;
    }
    if (current != 7) out += Cap("sgr0");
    out += '\n';
  }
  return out;
}

void Terminal::Restore() {
  if (restored_) return;
  restored_ = true;
  TerminalRestored = 1;
  SpeakerOff();
  audio_.Close(500);
  std::string text;
  if (curses_ && isatty(STDOUT_FILENO)) {
    PasteMode(false);
    endwin();
    // The rows in use, in colour, where the shell left its cursor; its
    // prompt comes below them.
    text = ColouredText(LastUsedRow(screen));
  } else {
    if (curses_) {
      PasteMode(false);
      endwin();
    } else if (rawTty_) {
      tcsetattr(STDIN_FILENO, TCSANOW, &Crash.saved);
    }
    // For a script: the whole screen, then the fatal report on a line of its own.
    text = PlainScreenText(screen);
    if (!report_.empty()) text += report_ + "\n";
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Terminal::Exit(int code) {
  // A stop asked for while the program was finishing its work still counts.
  TakePendingSignals();
  if (code == 0 && StopSignal) code = 128 + StopSignal;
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
