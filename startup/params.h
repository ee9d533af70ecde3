// The parameter memory MEMOIRE.SXT as the start-up uses it: defaults, asking,
// loading and saving (its text form is formats/params.h).
#pragma once
#include "formats/params.h"

namespace startup {

// Sets ParamMemory (state.h) to the defaults.
void SetDefaultParams();
// Reads MEMOIRE.SXT over the defaults, or offers to create it when it is
// missing. mustSave: the file has to be written. May set Interrupted.
void LoadParams(bool& mustSave);
// Replaces MEMOIRE.SXT with ParamMemory. Sets ParamIOResult; when the file
// cannot be created, also Interrupted.
void SaveParams();

}  // namespace startup
