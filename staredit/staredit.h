// The star catalogue editor: lists "stars.SXT" of the current directory, then
// edits its records by number until Esc.
#pragma once

namespace staredit {

// Clears the screen, lists the catalogue and runs the editing loop; returns
// once the catalogue is closed. A file failure ends the run with its
// run-time error.
void Run();

}  // namespace staredit
