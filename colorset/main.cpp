#include "colorset/colorset.h"
#include "console/cmdline.h"
#include "console/console.h"
#include "console/terminal.h"

int main(int argc, char** argv) {
  console::SetCommandLine(argc, argv);
  console::StartTerminal();
  colorset::Run();
  console::Halt(0);
}
