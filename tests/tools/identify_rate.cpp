// Runs sights' identification over cases made by an independent ephemeris:
// reads lines "M YYYY-MM-DDTHH:MM:SS LAT LON" (a moment and a position) and
// "C ALT ZN NAME AMBIGUOUS" (an altitude and azimuth seen, the body that
// was there, whether the oracle has another body within the tolerances) on
// standard input, with the reference table's stars standing in for the
// catalogue. Prints the rates; exit 1 when the true body is first in fewer
// than 99.9 % of the unambiguous cases, or the ambiguity is unreported in
// more than 0.1 % of the others.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "sights/identify.h"
#include "stars/reference.h"

int main() {
  const auto parsed = stars::ParseReference(stars::BuiltInReferenceText());
  if (!parsed) {
    std::cerr << parsed.Error().text << "\n";
    return 2;
  }
  const std::vector<stars::ReferenceStar>& reference = *parsed;
  std::vector<formats::StarRecord> records;
  sights::BodyTable table(records, reference);
  std::vector<sights::SkyBody> sky;
  long unambiguous = 0, first = 0, ambiguous = 0, reported = 0, falseAlarms = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "M") {
      std::string when;
      sights::Position p;
      in >> when >> p.lat >> p.lon;
      sky = sights::BodiesInTheSky(*sights::ParseInstant(when, 0), p, table, reference);
    } else if (kind == "C") {
      double alt, zn;
      std::string name;
      int amb;
      in >> alt >> zn >> name >> amb;
      for (char& c : name)
        if (c == '_') c = ' ';
      sights::Identification id = sights::Identify(sky, alt, zn, 2.0, 5.0);
      bool best = !id.candidates.empty() && id.candidates.front().body.name == name;
      if (amb) {
        ++ambiguous;
        reported += id.ambiguous;
      } else {
        ++unambiguous;
        first += best;
        falseAlarms += id.ambiguous;
        if (!best)
          std::cerr << "not first: " << name << " at " << alt << " " << zn << " ("
                    << (id.candidates.empty() ? "nothing" : id.candidates.front().body.name)
                    << ")\n";
      }
    }
  }
  double firstRate = unambiguous ? 100.0 * first / unambiguous : 0;
  double reportRate = ambiguous ? 100.0 * reported / ambiguous : 100;
  std::printf(
      "unambiguous %ld: true body first in %.3f %% (%ld said ambiguous); "
      "ambiguous %ld: reported in %.3f %%\n",
      unambiguous, firstRate, falseAlarms, ambiguous, reportRate);
  return unambiguous > 0 && firstRate >= 99.9 && reportRate >= 99.9 ? 0 : 1;
}
