#include "colorset/colorset.h"
#include "console/cmdline.h"
#include "console/console.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) {
  console::SetCommandLine(argc, argv);
  terminal::StartTerminal();
  colorset::Run();
  console::Halt(0);
}
