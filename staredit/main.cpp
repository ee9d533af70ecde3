#include "console/console.h"
#include "terminal/terminal.h"
#include "staredit/staredit.h"

int main() {
  terminal::StartTerminal();
  staredit::Run();
  console::Halt(0);
}
