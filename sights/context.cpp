// What sights' commands share of a run: the output, the complaints, the
// picture, the warnings of a DUT1.
#include "sights/context.h"

#include <cstring>

#include "console/console.h"
#include "ephemeris/timescales.h"
#include "sights/text.h"
#include "storage/files.h"

namespace sights {

std::string Dump(Context& c, const json& doc) {
  c.rawOutput = true;
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void Complain(Context& c, const std::string& message) { c.err << "sights : " << message << "\n"; }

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
  c.svgPath.clear();
  return true;
}

std::vector<std::string> Dut1Warnings(const std::vector<Instant>& times, double dut1) {
  std::vector<std::string> w;
  if (dut1 == 0) return w;
  bool unusual = false, ut = false;
  for (const Instant& t : times) {
    unusual = unusual || ephemeris::Dut1Unusual(t);
    ut = ut || !ephemeris::IsUtc(t);
  }
  if (unusual)
    w.push_back(
        "DUT1 de " + Format("%+.3f", dut1) +
        " s : au-delà de ±0,9 s, valeur qu'UT1 − UTC n'atteint pas avant 2035 (vérifiez-la)");
  if (ut) w.push_back("avant 1972 les heures sont en TU (UT1) : DUT1 n'y est pas appliqué");
  return w;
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
