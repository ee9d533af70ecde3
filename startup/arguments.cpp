// The command line, its help text and the messages that name a file.
#include "startup/arguments.h"

#include <string>

#include "console/cmdline.h"
#include "console/console.h"
#include "console/cp850.h"
#include "startup/state.h"
#include "storage/files.h"

namespace startup {

namespace {

constexpr std::size_t MaxText = 255;
// The length of "MEMOIRE.SXT": what a matched memory path gives up to the
// lines path, whatever the memory path holds by then.
constexpr std::size_t MemoryNameLength = DefaultMemoryPath.size();

std::string Capped(std::string s) {
  if (s.size() > MaxText) s.resize(MaxText);
  return s;
}

// Texts in code page 850, in octal: \202 e acute, \205 a grave, \212 e grave. Where
// French writes an apostrophe the help text holds the grave accent.
constexpr const char* HelpLines[] = {
    "Suite de navigation astronomique : r\202glage des couleurs (colorset)",
    "et \202diteur du catalogue d'\202toiles (staredit)",
    "",
    "SXT [C] [path\\Stars[.SXT]] [path\\Memoire[.SXT]]",
    "",
    "  C               :  Changer les couleurs d`affichage",
    "  path\\Stars      :  Lire le fichier Stars.SXT dans le r\202pertoire d\202fini",
    "  path\\Memoire    :  Lire et \202crire les fichiers Memoire.SXT et Droites.SXT",
    "                                       dans le r\202pertoire pr\202cis\202.",
    "",
    "  Sans param\212tre, les fichiers sont cherch\202s et \202crits",
    "                                       dans le r\202pertoire par d\202faut",
    "  N`importe quel param\212tre inconnu provoque l`affichage de l`aide",
    "NOTA: Le fichier Stars.SXT est indispensable \205 l`execution du programme.",
    "",
};

}  // namespace

void ShowHelp() {
  for (const char* line : HelpLines) {
    console::Write(line);
    console::EndLine();
  }
}

void ReportFile(int column, std::string_view before, std::string_view path,
                std::string_view after) {
  console::ClrScr();
  console::GotoXY(column, 5);
  console::Write(before);
  console::Write(path);
  console::Write(after);
  console::EndLine();
  console::GotoXY(18, 8);
}

void ReportNotAccessible(std::string_view path) {
  ReportFile(10, "Le fichier ", path, " n'est pas accessible");
}

void ReportInUse(std::string_view path) {
  ReportFile(10, "Le fichier ", path, " est utilis\202 par un autre programme");
}

void ReportSaveFailure(std::string_view path, int code) {
  if (code == storage::ErrFileInUse)
    ReportInUse(path);
  else
    ReportNotAccessible(path);
}

bool ReadCommandLine() {
  bool changeColours = false;
  int count = console::ParamCount();
  for (int i = 1; i <= count; ++i) {
    std::string text = Capped(console::ParamStr(i));
    for (char& c : text) c = console::AsciiUpper(c);
    if (text == "C") {
      changeColours = true;
      continue;
    }
    if (!text.ends_with(".SXT")) text = Capped(text + ".SXT");

    std::string::size_type at;
    if (text.find(StarsPath) != std::string::npos) {
      StarsPath = text;
      StarsNameValid = console::ParamHasCp850Form(i);
    } else if ((at = text.find(MemoryPath)) != std::string::npos) {
      MemoryPath = text;
      MemoryNameValid = console::ParamHasCp850Form(i);
      text.erase(at, MemoryNameLength);
      LinesPath = Capped(text + LinesPath);
    } else {
      Interrupted = true;
      HelpShown = true;
      ShowHelp();
    }
  }
  return changeColours;
}

}  // namespace startup
