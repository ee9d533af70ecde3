// Bytes in an assertion message: printable ASCII as it is, every other byte
// (and the backslash) as \xHH.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace sxt_test {

inline std::string Printable(std::string_view bytes) {
  std::string s;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      s += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      s += hex;
    }
  }
  return s;
}

}  // namespace sxt_test
