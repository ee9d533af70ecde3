// The system's sounds as the scripted machine logs them (hz, ms). The clock
// steps by 10 ms, so the quarter-second error beep lasts 260 ms when it begins
// at a step's edge, and 257 ms when it follows a key click (3 ms) at once.
#pragma once
#include "console/scripted.h"

namespace sxt_test {

constexpr unsigned SystemHz = 111;
constexpr console::ToneEvent Click{SystemHz, 3};
constexpr console::ToneEvent BeepAtEdge{SystemHz, 260};
constexpr console::ToneEvent BeepAfterClick{SystemHz, 257};

inline bool IsClick(const console::ToneEvent& t) { return t.hz == SystemHz && t.ms == 3; }
inline bool IsBeep(const console::ToneEvent& t) {
  return t.hz == SystemHz && t.ms >= 250 && t.ms <= 260;
}

}  // namespace sxt_test
