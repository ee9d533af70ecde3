#include "console/terminal.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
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
#include <exception>
#include <string>

#include "console/cp850.h"
#include "console/keys.h"

namespace console {

namespace {

// ---------------------------------------------------------------------------
// Signals. Handlers only set flags; the key loop acts on them. The crash
// handler restores the terminal with async-signal-safe calls only.

volatile std::sig_atomic_t StopSignal = 0;
volatile std::sig_atomic_t Resized = 0;
volatile std::sig_atomic_t Continued = 0;
volatile std::sig_atomic_t TerminalRestored = 0;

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

void Handle(int sig, void (*handler)(int), bool keepIgnored) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (keepIgnored && old.sa_handler == SIG_IGN) return;  // e.g. nohup
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: poll() wakes up at once
  sigaction(sig, &sa, nullptr);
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

// SGR of a PC attribute; 7 (the normal attribute) is the terminal's default.
std::string Sgr(std::uint8_t attr) {
  if (attr == 7) return "\x1b[0m";
  int fg = attr & 15, bg = (attr >> 4) & 7;
  std::string s = "\x1b[0;" + std::to_string(fg < 8 ? 30 + Ansi(fg) : 90 + Ansi(fg - 8)) + ";" +
                  std::to_string(40 + Ansi(bg));
  if (attr & 0x80) s += ";5";
  return s + "m";
}

// The screen as text: each of the rows 1..lastRow with trailing blanks
// removed, glyphs in UTF-8 (or ASCII), colours as SGR when asked.
std::string ScreenText(const Screen& s, int lastRow, bool utf8, bool colours) {
  std::string out;
  for (int row = 1; row <= lastRow; ++row) {
    int end = Cols;
    while (end > 0 && (s.At(end, row).ch == ' ' || s.At(end, row).ch == 0)) --end;
    std::uint8_t current = 7;
    for (int col = 1; col <= end; ++col) {
      const Cell& cell = s.At(col, row);
      if (colours && cell.attr != current) {
        out += Sgr(cell.attr);
        current = cell.attr;
      }
      if (utf8)
        out += GlyphsToUtf8(std::string_view(reinterpret_cast<const char*>(&cell.ch), 1));
      else
        out += ToAscii(cell.ch).ch;
    }
    if (colours && current != 7) out += "\x1b[0m";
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

  // The terminal as it was before the start, and the last screen printed.
  // Safe to call more than once.
  void Restore();

 private:
  void StartCurses();
  void Draw();
  void PutCell(int row, int col, const Cell& cell);
  void CheckSignals();
  void Bell();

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
  std::uint64_t drawnGeneration_ = 0;
  bool drawnOnce_ = false;
  SCREEN* term_ = nullptr;
  FILE* out_ = nullptr;
  WINDOW* pad_ = nullptr;
  KeyDecoder decoder_;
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

  // Ours before ncurses starts, so that it installs none of its own (it does
  // so only for signals at their default). SIGTSTP stays with ncurses.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) Handle(sig, OnStopSignal, true);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Handle(sig, OnCrashSignal, false);
  Handle(SIGWINCH, OnResize, false);
  Handle(SIGCONT, OnContinue, false);
  PreviousTerminate = std::set_terminate(OnTerminate);
  std::atexit(AtExit);

  if (isatty(STDIN_FILENO)) StartCurses();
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
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    rawTty_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    Crash.armed = rawTty_;
    return;
  }
  curses_ = true;
  raw();
  noecho();
  nonl();
  // ncurses must not peek at the input while drawing: the bytes are ours.
  typeahead(-1);
  curs_set(1);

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
  pad_ = newpad(Rows, Cols);

  int mode;
  linuxConsole_ = ioctl(STDIN_FILENO, KDGETMODE, &mode) == 0;

  // What the crash handler writes: attributes off, cursor shown, the
  // alternate screen left.
  std::string seq;
  for (const char* cap : {"sgr0", "cnorm", "rmcup"}) {
    const char* s = tigetstr(const_cast<char*>(cap));
    if (s && s != reinterpret_cast<char*>(-1)) seq += s;
  }
  seq = seq.substr(0, sizeof Crash.exitSequence);
  std::memcpy(Crash.exitSequence, seq.data(), seq.size());
  Crash.exitLength = seq.size();
  Crash.speaker = linuxConsole_;
  Crash.outFd = fileno(out_);
  Crash.armed = true;
}

void Terminal::PutCell(int row, int col, const Cell& cell) {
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
  mvwadd_wch(pad_, row - 1, col - 1, &cc);
}

void Terminal::Draw() {
  if (!curses_) return;
  if (drawnOnce_ && !fullRedraw_ && screen.Generation() == drawnGeneration_) return;
  for (int row = 1; row <= Rows; ++row)
    for (int col = 1; col <= Cols; ++col) PutCell(row, col, screen.At(col, row));
  wmove(pad_, screen.Row() - 1, screen.Col() - 1);
  if (fullRedraw_) {
    // Blank what lies outside the 80x25 and paint everything anew.
    werase(stdscr);
    wnoutrefresh(stdscr);
    touchwin(pad_);
    fullRedraw_ = false;
  }
  int lastRow = std::max(1, std::min(LINES, Rows)) - 1;
  int lastCol = std::max(1, std::min(COLS, Cols)) - 1;
  pnoutrefresh(pad_, 0, 0, 0, 0, lastRow, lastCol);
  doupdate();
  drawnGeneration_ = screen.Generation();
  drawnOnce_ = true;
}

void Terminal::CheckSignals() {
  if (StopSignal) Exit(128 + StopSignal);
  if (Resized) {
    Resized = 0;
    if (curses_) {
      winsize ws{};
      if (ioctl(fileno(out_), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
      fullRedraw_ = true;
    }
  }
  if (Continued) {
    Continued = 0;
    if (curses_) {
      clearok(curscr, TRUE);
      fullRedraw_ = true;
    }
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
    // Wake at least every 100 ms to notice signals, and at the decoder's
    // deadline (a lone Esc).
    std::int64_t wait = 100;
    if (std::int64_t deadline = decoder_.Deadline(); deadline != KeyDecoder::NoDeadline)
      wait = std::clamp<std::int64_t>(deadline - now, 0, 100);
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait)) <= 0) continue;
    char buf[512];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0)
      decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), MonotonicMs());
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      endOfInput_ = true;  // end of file, or EIO: the terminal is gone
  }
}

void Terminal::Bell() {
  if (curses_) beep();
}

void Terminal::SpeakerOn(unsigned hz, unsigned expectedMs) {
  if (linuxConsole_ && hz > 0) {
    unsigned period = 1193180 / std::clamp(hz, 19u, 1193180u);
    if (ioctl(STDIN_FILENO, KIOCSOUND, period) == 0) {
      speakerOn_ = true;
      return;
    }
  }
  // A bell cannot be short: only the error beep rings it, the click stays silent.
  if (expectedMs >= 100) Bell();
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

void Terminal::Restore() {
  if (restored_) return;
  restored_ = true;
  TerminalRestored = 1;
  SpeakerOff();
  std::string text;
  if (curses_) {
    endwin();
    // The rows in use, in colour, where the shell left its cursor; its
    // prompt comes below them.
    text = ScreenText(screen, LastUsedRow(screen), utf8_, true);
    if (!text.empty()) text.pop_back();
    text += "\x1b[0m\n";
  } else {
    if (rawTty_) tcsetattr(STDIN_FILENO, TCSANOW, &Crash.saved);
    text = ScreenText(screen, Rows, true, false);
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Terminal::Exit(int code) {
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
