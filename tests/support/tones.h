// The system's sounds as the scripted machine logs them (hz, ms). The clock
// steps by 10 ms, so the quarter-second error beep lasts 260 ms when it begins
// at a step's edge, and 257 ms when it follows a key click (3 ms) at once.
#pragma once
#include "support/scripted.h"

namespace sxt_test {

constexpr unsigned SystemHz = 111;
constexpr sxt_test::ToneEvent Click{SystemHz, 3};
constexpr sxt_test::ToneEvent BeepAtEdge{SystemHz, 260};
constexpr sxt_test::ToneEvent BeepAfterClick{SystemHz, 257};

inline bool IsClick(const sxt_test::ToneEvent& t) { return t.hz == SystemHz && t.ms == 3; }
inline bool IsBeep(const sxt_test::ToneEvent& t) {
  return t.hz == SystemHz && t.ms >= 250 && t.ms <= 260;
}

}  // namespace sxt_test
