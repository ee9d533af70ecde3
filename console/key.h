// A key as the PC keyboard gives it: a character code, or 0 and a scan code
// for an extended key (arrows, Home, F1 ...). The codes are named in
// console/keycodes.h.
#pragma once
#include <cstdint>

namespace console {

struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

}  // namespace console
