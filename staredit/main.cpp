#include "console/console.h"
#include "staredit/staredit.h"
#include "terminal/terminal.h"

int main() {
  terminal::StartTerminal();
  staredit::Run();
  console::Halt(0);
}
