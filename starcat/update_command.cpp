// starcat update: the records brought to a date, the catalogue rewritten.

#include "console/console.h"
#include "starcat/work.h"

namespace starcat {

namespace {

std::string LeftAloneReason(const formats::StarRecord& r) {
  return IsAllZero(r) ? "enregistrement tout à zéro" : "aucune étoile de référence";
}

}  // namespace

int Update(Output& io, Job& job) {
  if (RefusePartial(io, job)) return ExitBad;
  auto records = job.catalogue.records;
  Analysis a = Analyse(records, job.stars);
  PlacesOfDate places(job.stars, job.place, job.tt);
  std::string report;
  std::string left;
  int moved = 0, untouched = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    formats::StarRecord& r = records[i];
    std::string head = NumberColumn(i, records.size()) + "  " + NameColumn(r);
    if (a.matches[i].kind == MatchKind::None) {
      left += "# " + head + "  laissé tel quel : " + LeftAloneReason(r) + "\n";
      ++untouched;
      continue;
    }
    int s = a.matches[i].star;
    // A star that the table does not know may stand near one that it does
    // (Alcor beside Mizar): a place is given by the name, or on request.
    if (a.matches[i].kind == MatchKind::Position && !job.Has("--by-position")) {
      left += "# " + head + "  laissé tel quel : reconnu par sa position seule (" +
              job.stars[s].name + ") ; --by-position pour le mettre à jour\n";
      ++untouched;
      continue;
    }
    const PlaceAndRate& p = places.Of(s);
    PlaceAndRate old = ValuesOf(r);
    double dist = Separation(360.0 - old.sha, old.dec, 360.0 - p.sha, p.dec) * 60.0;
    console::OrRunError(stars::StoreValues(p, r));
    report += head + "  déplacé de " + Fixed(dist, 2) + "′" +
              (a.matches[i].kind == MatchKind::Position
                   ? " (reconnu par sa position : " + job.stars[s].name + ")"
                   : "") +
              "\n";
    ++moved;
  }
  std::string bytes = BytesOfCatalogue(records);
  if (bytes != BytesOfCatalogue(job.catalogue.records))
    if (int code = Replace(io, job.cataloguePath, bytes, job.lock, job.Has("--in-place"));
        code != ExitOk)
      return code;
  Say(io, CatalogueLine(job));
  Say(io, DateLine(job));
  Print(io, io.out, report);
  Print(io, io.out, left);
  Say(io, "# " + std::to_string(moved) + " mis à jour, " +
              Count(static_cast<std::size_t>(untouched), "laissé tel quel", "laissés tels quels"));
  return ExitOk;
}

}  // namespace starcat
