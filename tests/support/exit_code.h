// How a call ended the run: the exit code it ended it with, or -1 when it
// returned. The scripted machine must be the active console.
#pragma once
#include <functional>

#include "support/scripted.h"

namespace sxt_test {

inline int ExitCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const sxt_test::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

// The same on a scripted machine of its own, for a test without a fixture.
inline int ExitCodeOnAMachine(const std::function<void()>& f) {
  sxt_test::ScriptedPlatform machine;
  console::Install(machine);
  return ExitCodeOf(f);
}

}  // namespace sxt_test
