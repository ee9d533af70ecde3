#include "console/cmdline.h"

#include <vector>

#include "console/cp850.h"

namespace console {

namespace {
std::string programName;
std::vector<std::string> words;
std::vector<bool> wordsValid;
}  // namespace

void SetCommandLine(int argc, char** argv) {
  programName = argc > 0 && argv[0] ? argv[0] : "";
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }

  // Bytes 0 to 32 are the same in UTF-8 and in CP850, and no UTF-8 sequence
  // holds one: splitting before the conversion gives the same words.
  words.clear();
  wordsValid.clear();
  std::string word, cp850;
  auto endWord = [&] {
    if (word.empty()) return;
    wordsValid.push_back(Utf8ToCp850(word, cp850));
    words.push_back(cp850);
    word.clear();
  };
  for (char c : line) {
    if (static_cast<unsigned char>(c) <= 32)
      endWord();
    else
      word += c;
  }
  endWord();
}

int ParamCount() { return static_cast<int>(words.size()); }

std::string ParamStr(int i) {
  if (i == 0) return programName;
  if (i < 1 || i > ParamCount()) return "";
  return words[i - 1];
}

bool ParamHasCp850Form(int i) { return i < 1 || i > ParamCount() || wordsValid[i - 1]; }

}  // namespace console
