#include "support/model_dump.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace sxt_test {

void WriteModel(const console::Screen& screen, std::uint64_t keysRead) {
  const char* path = std::getenv("SXT_MODEL_DUMP");
  if (!path || !*path) return;
  std::string text = std::to_string(keysRead) + " " + std::to_string(screen.Col()) + " " +
                     std::to_string(screen.Row()) + "\n";
  static constexpr char Hex[] = "0123456789abcdef";
  for (int row = 1; row <= console::Rows; ++row) {
    for (int col = 1; col <= console::Cols; ++col) {
      const console::Cell& c = screen.At(col, row);
      text += Hex[c.ch >> 4];
      text += Hex[c.ch & 15];
      text += Hex[c.attr >> 4];
      text += Hex[c.attr & 15];
    }
    text += '\n';
  }
  std::string tmp = std::string(path) + ".new";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok) std::rename(tmp.c_str(), path);
  }
}

}  // namespace sxt_test
