// Signals of the terminal front end, and the terminal's restore when one of
// them ends the run.
//
// Every signal whose default action ends the process is caught:
// - the crash signals (SEGV, BUS, FPE, ILL, ABRT, SYS, TRAP) restore the
//   terminal at once with async-signal-safe calls, then end the process by
//   the same signal, so that a core dump is still written;
// - the others (INT, TERM, HUP, QUIT, USR1, USR2, ALRM, VTALRM, PROF, XCPU,
//   IO, PWR, STKFLT, the real-time signals) stay blocked except while the key
//   loop waits for input, so that they are taken there and never in the
//   middle of a file write; the front end then ends the run with 128 + n.
//   One that was ignored when the program started (as nohup leaves SIGHUP)
//   stays ignored.
// SIGWINCH, SIGCONT and SIGTSTP are taken at the same point. SIGPIPE and
// SIGXFSZ are ignored: a write to a closed pipe or past the file size limit
// fails with an error that the writer reports.
#pragma once
#include <termios.h>

#include <csignal>
#include <string_view>

namespace terminal::signals {

// Installs the handlers and blocks the deferred signals. With tty false
// (no terminal), SIGTSTP keeps its default action.
void Install(bool tty);

// What a crash signal restores: the terminal modes of before the start, and
// the bytes that give the terminal back (written to outFd). Up to 255 bytes.
void ArmCrashRestore(int ttyFd, const termios& saved, int outFd, std::string_view exitSequence,
                     bool speaker);
// The terminal has been given back: a crash from now on writes nothing.
void DisarmCrashRestore();

// The signal mask to wait with: the deferred signals are let in.
const sigset_t* WaitMask();
// Lets the handlers of deferred signals that are pending run now.
void TakePending();

// The first deferred signal that ends the run, or 0.
int StopSignal();
// Each says once whether its signal came since the last call.
bool TakeResized();
bool TakeContinued();
bool TakeSuspend();

// Stops the process as SIGTSTP's default action does; returns once it is
// continued. The terminal must have been given back before.
void StopSelf();

}  // namespace terminal::signals
