// staredit as built for the tests: the same program, writing its model for
// SXT_MODEL_DUMP each time it waits for a key (support/model_dump.h).
#include "console/console.h"
#include "staredit/staredit.h"
#include "support/model_dump.h"
#include "terminal/terminal.h"

int main() {
  terminal::StartTerminal(sxt_test::WriteModel);
  staredit::Run();
  console::Halt(0);
}
