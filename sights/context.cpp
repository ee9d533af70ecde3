// What sights' commands share of a run: the output, the complaints and
// the warnings, the picture.
#include "sights/context.h"

#include <cstring>

#include "console/console.h"
#include "storage/files.h"

namespace sights {

// Carries the output side of a run through the shared Context. Dump and TextPicture mark the
// output raw as they build it; Complain and Warn write to the error stream. ChartOptions records
// the --svg path and WriteSvg writes c.svg there, so the picture has to be filled in between the
// two calls.
std::string Dump(Context& c, const json& doc) {
  c.rawOutput = true;
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void Complain(Context& c, const std::string& message) { c.err << "sights : " << message << "\n"; }

void Warn(Context& c, const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) Complain(c, "attention : " + w);
}

bool WriteSvg(Context& c) {
  if (c.svgPath.empty()) return true;
  int written = storage::ReplaceWholeFile(c.svgPath, c.svg);
  if (written != 0) {
    Complain(c, "impossible d'écrire " + c.svgPath +
                    (written == console::ErrPathNotFound ? " : répertoire introuvable"
                     : written == console::ErrDiskWrite
                         ? std::string(" : ") + std::strerror(storage::LastFailureCause())
                         : std::string(" : accès refusé")));
    return false;
  }
  // With the path cleared after success, a second call returns at once; after a failure it stays
  // set.
  c.svgPath.clear();
  return true;
}

bool ChartOptions(Context& c, const cli::Parsed& p) {
  if (p.Has("--chart") && p.Has("--json")) {
    Complain(c, "--chart et --json ne vont pas ensemble");
    return false;
  }
  if (p.Has("--svg")) c.svgPath = FileSystemName(p.Value("--svg"));
  return true;
}

std::string TextPicture(Context& c, const pictures::TextCanvas& canvas) {
  c.rawOutput = true;
  return canvas.Render(c.utf8, pictures::ColourWanted());
}

}  // namespace sights
