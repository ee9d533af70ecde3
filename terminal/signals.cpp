#include "terminal/signals.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace terminal::signals {

namespace {

volatile std::sig_atomic_t Stop = 0;
volatile std::sig_atomic_t Resized = 0;
volatile std::sig_atomic_t Continued = 0;
volatile std::sig_atomic_t SuspendAsked = 0;

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
// Signals whose default action ends the process without a core dump, and
// SIGQUIT and SIGXCPU, whose core dump would show nothing of use: the run
// ends cleanly at the key loop.
constexpr int EndSignals[] = {
    SIGINT,    SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

sigset_t Deferred;  // blocked outside the wait for input
sigset_t Waiting;   // the mask while waiting: the process's own, less Deferred

// What the crash handler writes and sets: prepared while the terminal starts.
struct CrashRestore {
  volatile std::sig_atomic_t armed = 0;
  bool speaker = false;  // the tone generator of a Linux console may be on
  int ttyFd = STDIN_FILENO;
  termios saved{};
  int outFd = STDOUT_FILENO;
  char exitSequence[256] = {};
  std::size_t exitLength = 0;
} Crash;

void OnEndSignal(int sig) {
  if (!Stop) Stop = sig;
}
void OnResize(int) { Resized = 1; }
void OnContinue(int) { Continued = 1; }
void OnSuspend(int) { SuspendAsked = 1; }

void OnCrashSignal(int sig) {
  if (Crash.armed) {
    Crash.armed = 0;
    if (Crash.speaker) ioctl(Crash.ttyFd, KIOCSOUND, 0);
    ssize_t ignored = write(Crash.outFd, Crash.exitSequence, Crash.exitLength);
    (void)ignored;
    tcsetattr(Crash.ttyFd, TCSANOW, &Crash.saved);
  }
  // The default action, once this handler returns (and the signal, blocked
  // while it runs, is let in again) or the faulting instruction runs again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

// Installs handler for sig unless keepIgnored and the signal is ignored;
// says whether the handler is in place.
bool Handle(int sig, void (*handler)(int), bool keepIgnored) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return false;
  if (keepIgnored && old.sa_handler == SIG_IGN) return false;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: the wait for input ends at once
  return sigaction(sig, &sa, nullptr) == 0;
}

void Ignore(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

bool TakeFlag(volatile std::sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

void Install(bool tty) {
  sigemptyset(&Deferred);
  for (int sig : EndSignals)
    if (Handle(sig, OnEndSignal, true)) sigaddset(&Deferred, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    if (Handle(sig, OnEndSignal, true)) sigaddset(&Deferred, sig);
  for (int sig : CrashSignals) Handle(sig, OnCrashSignal, false);
  Ignore(SIGPIPE);
  Ignore(SIGXFSZ);
  Handle(SIGWINCH, OnResize, false);
  Handle(SIGCONT, OnContinue, false);
  sigaddset(&Deferred, SIGWINCH);
  sigaddset(&Deferred, SIGCONT);
  // Without a terminal there is nothing to give back on a stop: the default.
  if (tty && Handle(SIGTSTP, OnSuspend, true)) sigaddset(&Deferred, SIGTSTP);
  // Threads started later (the audio player) inherit the blocked set, so
  // every one of these signals comes to the key loop.
  sigprocmask(SIG_BLOCK, &Deferred, &Waiting);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&Deferred, sig) == 1) sigdelset(&Waiting, sig);
}

void ArmCrashRestore(int ttyFd, const termios& saved, int outFd, std::string_view exitSequence,
                     bool speaker) {
  Crash.armed = 0;
  Crash.ttyFd = ttyFd;
  Crash.saved = saved;
  Crash.outFd = outFd;
  Crash.speaker = speaker;
  Crash.exitLength = std::min(exitSequence.size(), sizeof Crash.exitSequence);
  std::memcpy(Crash.exitSequence, exitSequence.data(), Crash.exitLength);
  Crash.armed = 1;
}

void DisarmCrashRestore() { Crash.armed = 0; }

const sigset_t* WaitMask() { return &Waiting; }

void TakePending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  bool any = false;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&Deferred, sig) == 1 && sigismember(&pending, sig) == 1) any = true;
  if (!any) return;
  sigset_t old;
  sigprocmask(SIG_SETMASK, &Waiting, &old);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

int StopSignal() { return Stop; }
bool TakeResized() { return TakeFlag(Resized); }
bool TakeContinued() { return TakeFlag(Continued); }
bool TakeSuspend() { return TakeFlag(SuspendAsked); }

void StopSelf() {
  struct sigaction dfl {
  }, own{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &own);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  raise(SIGTSTP);  // blocked: pending until the next line
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  // Continued.
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &own, nullptr);
  Continued = 0;
}

}  // namespace terminal::signals
