#include "console/console.h"
#include "console/terminal.h"
#include "staredit/staredit.h"

int main() {
  console::StartTerminal();
  staredit::Run();
  console::Halt(0);
}
