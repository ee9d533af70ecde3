#include "console/cmdline.h"

#include <vector>

#include "console/cp850.h"

namespace console {

namespace {
std::string programName;
std::vector<std::string> words;
}  // namespace

void SetCommandLine(int argc, char** argv) {
  programName = argc > 0 && argv[0] ? argv[0] : "";
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  std::string cp850;
  Utf8ToCp850(line, cp850);

  words.clear();
  std::string word;
  for (char c : cp850) {
    if (static_cast<unsigned char>(c) <= 32) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
}

int ParamCount() { return static_cast<int>(words.size()); }

std::string ParamStr(int i) {
  if (i == 0) return programName;
  if (i < 1 || i > ParamCount()) return "";
  return words[i - 1];
}

}  // namespace console
