// The terminal front end: draws the 80x25 screen with ncursesw, reads the
// keyboard as raw bytes, sounds the Linux console's speaker (or the bell),
// reads the real-time clock.
#pragma once
#include "console/console.h"

namespace console {

// Starts the front end on this process's terminal, installs it as the active
// Platform and returns it. When stdin is not a terminal it runs without a
// display: keys come from stdin's bytes, decoded alike, and the final screen
// is written to stdout as text at the end.
//
// Every end of the run (Exit, a signal, the end of input, std::terminate)
// restores the terminal and leaves the last screen readable on stdout.
// Exit codes of its own: 128 + the signal for SIGINT, SIGTERM, SIGHUP and
// SIGQUIT; 129 at the end of input.
Platform& StartTerminal();

}  // namespace console
