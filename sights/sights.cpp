#include "sights/sights.h"

#include <sstream>

#include "console/text.h"
#include "sights/context.h"
#include "storage/files.h"

namespace sights {

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool utf8) {
  // The whole text is made before any of it is written, but for a
  // reduction's long output, which goes out as it is made once nothing can
  // refuse the run: a refusal leaves standard output empty. Both streams
  // pass through one filter here, so that no user text (a file name, an
  // option's value, a line of a sights file, a catalogue's name or path)
  // reaches the terminal raw.
  std::ostringstream text, errText;
  Context buffered{text, errText, {}, {}, {}, {}, {}, true, false, {}, false, {}};
  buffered.utf8 = utf8;
  buffered.emit = [&](const std::string& piece) {
    out << (buffered.raw ? piece : console::Shown(piece, utf8));
  };
  cli::Program program = MakeProgram(buffered);
  cli::Streams streams{[&](const std::string& s) { text << s; },
                       [&](const std::string& s) { errText << s; }};
  int code = cli::Run(program, args, streams);
  if (code == ExitOk && !WriteSvg(buffered)) code = ExitBad;
  // What the file layer had to say comes first.
  std::string notices;
  for (const std::string& n : storage::TakeFileNotices()) notices += "sights : " + n + "\n";
  err << console::Shown(notices + errText.str(), utf8);
  if (code != ExitBad) out << (buffered.rawOutput ? text.str() : console::Shown(text.str(), utf8));
  return code;
}

}  // namespace sights
