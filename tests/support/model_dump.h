// The model dump of the programs' test builds (staredit_model,
// colorset_model): with SXT_MODEL_DUMP set to a path, the model is written
// there each time the program waits for a key, for a test that compares a
// terminal with it: the number of keys read, the cursor (column, row), then
// each row as 80 cells of two hexadecimal bytes (character, attribute).
#pragma once
#include <cstdint>

#include "console/screen.h"

namespace sxt_test {

// Written to a new file that replaces the old one, so that a reader never
// sees half of it. Nothing without SXT_MODEL_DUMP.
void WriteModel(const console::Screen& screen, std::uint64_t keysRead);

}  // namespace sxt_test
