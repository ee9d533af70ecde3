// colorset as built for the tests: the same program, writing its model for
// SXT_MODEL_DUMP each time it waits for a key (support/model_dump.h).
#include "colorset/colorset.h"
#include "console/cmdline.h"
#include "console/console.h"
#include "support/model_dump.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) {
  console::SetCommandLine(argc, argv);
  terminal::StartTerminal(sxt_test::WriteModel);
  colorset::Run();
  console::Halt(0);
}
