// The command line and its classification. The input is the program's
// arguments, split at NUL bytes. The words are the arguments' bytes split at
// every byte of code 32 or below; the classification keeps each path within
// 255 characters, holding the name it replaced (a path only ever replaces one
// that it contains), and marks the run interrupted exactly when it printed the
// help; with the help shown the screen ends with the help's last lines.
#include <cstring>
#include <vector>

#include "console/cmdline.h"
#include "console/cp850.h"
#include "fuzz_common.h"
#include "startup/startup.h"

namespace {

using sxt_fuzz::Show;

bool Contains(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // argv needs NUL-terminated texts: one exact-size copy with a NUL at the end.
  std::vector<char> bytes(data, data + size);
  bytes.push_back('\0');
  std::vector<char*> argv{const_cast<char*>("colorset")};
  for (std::size_t i = 0; i < size; i += std::strlen(bytes.data() + i) + 1)
    argv.push_back(bytes.data() + i);

  sxt_test::ScriptedPlatform machine;
  console::Install(machine);
  console::SetCommandLine(static_cast<int>(argv.size()), argv.data());

  // The words: non-empty, free of bytes of 32 and below, together the whole
  // text less those bytes, and as many as the places where a word begins.
  std::string line;
  for (std::size_t i = 1; i < argv.size(); ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  std::string cp850;
  console::Utf8ToCp850(line, cp850);
  auto separator = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::string printable;
  int starts = 0;
  for (std::size_t i = 0; i < cp850.size(); ++i) {
    if (separator(cp850[i])) continue;
    printable += cp850[i];
    if (i == 0 || separator(cp850[i - 1])) ++starts;
  }
  SXT_CHECK(console::ParamCount() == starts,
            Show(line) + ": " + std::to_string(console::ParamCount()) + " words");
  std::string joined;
  for (int i = 1; i <= console::ParamCount(); ++i) {
    std::string w = console::ParamStr(i);
    SXT_CHECK(!w.empty(), Show(line) + ": empty word " + std::to_string(i));
    for (char c : w)
      SXT_CHECK(!separator(c), Show(line) + ": separator in word " + std::to_string(i));
    joined += w;
  }
  SXT_CHECK(joined == printable, Show(line) + ": the words are not the text");

  startup::ResetState();
  bool changeColours = false;
  sxt_fuzz::Outcome o = sxt_fuzz::Run([&] { changeColours = startup::ReadCommandLine(); });
  SXT_CHECK(o.returned, Show(line) + ": exit " + std::to_string(o.exitCode));

  bool anyC = false;
  for (int i = 1; i <= console::ParamCount(); ++i) {
    const std::string w = console::ParamStr(i);
    anyC = anyC || w == "C" || w == "c";
  }
  SXT_CHECK(changeColours == anyC, Show(line) + ": ChangeColours");
  for (const std::string* p : {&startup::StarsPath, &startup::MemoryPath, &startup::LinesPath})
    SXT_CHECK(p->size() <= 255, Show(line) + ": a path of " + std::to_string(p->size()));
  SXT_CHECK(Contains(startup::StarsPath, "STARS.SXT"), Show(line) + ": " + startup::StarsPath);
  SXT_CHECK(Contains(startup::MemoryPath, "MEMOIRE.SXT"), Show(line) + ": " + startup::MemoryPath);
  for (const std::string* p : {&startup::StarsPath, &startup::MemoryPath, &startup::LinesPath})
    for (char c : *p) SXT_CHECK(c < 'a' || c > 'z', Show(line) + ": lower case in " + *p);
  SXT_CHECK(startup::HelpShown == startup::Interrupted, Show(line) + ": flags");
  if (startup::HelpShown) {
    // The help's last lines stand just above the cursor's row.
    const int row = machine.screen.Row();
    SXT_CHECK(machine.screen.Col() == 1 && row >= 3, Show(line) + ": cursor after the help");
    SXT_CHECK(machine.RowText(row - 2).starts_with("NOTA: Le fichier Stars.SXT"),
              Show(line) + ": screen after the help");
  } else {
    SXT_CHECK(machine.screen.Row() == 1 && machine.screen.Col() == 1, Show(line) + ": wrote");
  }
  return 0;
}
