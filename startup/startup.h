// The suite's common start-up: the command line and its help text, the checks
// of the star catalogue, the parameter memory MEMOIRE.SXT, the colour trial and
// the lines file DROITES.SXT, in that order. StartUp runs once; its results
// stay in the module state (state.h) for the whole run.
#pragma once
#include "startup/arguments.h"
#include "startup/lines.h"
#include "startup/params.h"
#include "startup/state.h"

namespace startup {

// The whole start-up sequence.
void StartUp();

}  // namespace startup
