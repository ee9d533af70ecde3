// The reports as text: the lines they share (the catalogue, its date, its
// epoch, an incomplete last record), then each command's.
#include "console/cp850.h"
#include "starcat/reports.h"
#include "starcat/text.h"
#include "units/units.h"

namespace starcat {

namespace {

const char* const PlaceNames[] = {"position moyenne", "position vraie", "position apparente"};

// "12  Sirius          ": the record's number and name columns.
std::string Head(std::size_t i, const std::vector<formats::StarRecord>& records) {
  return NumberColumn(i, records.size()) + "  " + NameColumn(records[i]);
}

}  // namespace

std::string PartialNote(const CatalogueFacts& c) {
  return "le catalogue se termine par un enregistrement incomplet (" +
         Count(c.trailingBytes, "octet", "octets") +
         (c.records == 0 ? ", sans enregistrement entier avant)"
                         : " après l'enregistrement " + std::to_string(c.records - 1) + ")");
}

std::string EpochLine(const stars::Analysis& a) {
  if (!a.epochKnown) return "# Époque estimée du catalogue : inconnue (aucune étoile reconnue)";
  return "# Époque estimée du catalogue : " + Fixed(a.epoch, 1) + " (d'après " +
         Count(static_cast<std::size_t>(a.epochStars), "étoile", "étoiles") + ")";
}

std::string CatalogueLine(const CatalogueFacts& c) {
  return "# Catalogue : " + c.path + " (" + Count(c.records, "enregistrement", "enregistrements") +
         ")";
}

std::string DateLine(const DatedPlaces& d) {
  return "# Date : " + units::IsoDate(d.date) + " à 0 h TU, " +
         PlaceNames[static_cast<int>(d.place)];
}

int Present(Output& io, const Refusal& r) {
  Complain(io, r.message);
  return r.code;
}

void Present(Output& io, const ListReport& r) {
  Say(io, CatalogueLine(r.catalogue));
  Say(io, r.dated ? DateLine(*r.dated) : "# Valeurs enregistrées");
  if (r.dated) Say(io, "# « (enregistrées) » : sans étoile de référence, valeurs enregistrées");
  Say(io, EpochLine(r.analysis));
  if (r.catalogue.trailingBytes) Say(io, "# Attention : " + PartialNote(r.catalogue));
  Say(io, "# numéro, nom, SHA, Dec, variations annuelles de SHA et de Dec (′ par an)");
  const auto& records = *r.records;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ListReport::Row row = r.RowOf(i);
    const stars::PlaceAndRate& v = row.values;
    std::string line = Head(i, records) + "  " + ShaText(v.sha) + "  " + DecText(v.dec) + "  " +
                       RateText(v.shaRate * 60, 6) + "  " + RateText(v.decRate * 60, 5);
    if (r.dated && row.stored) line += "  (enregistrées)";
    Say(io, line);
  }
}

void Present(Output& io, const UpdateReport& r) {
  using Outcome = UpdatedRecord::Outcome;
  Say(io, CatalogueLine(r.catalogue));
  Say(io, DateLine(r.dated));
  auto starName = [&](const UpdatedRecord& u) {
    return (*r.stars)[static_cast<std::size_t>(u.star)].name;
  };
  // The records moved, then those left alone, a line each.
  for (std::size_t i = 0; i < r.outcomes.size(); ++i) {
    const UpdatedRecord& u = r.outcomes[i];
    if (u.outcome != Outcome::Moved) continue;
    Print(io, io.out,
          Head(i, r.records) + "  déplacé de " + Fixed(u.moved, 2) + "′" +
              (u.byPosition ? " (reconnu par sa position : " + starName(u) + ")" : "") + "\n");
  }
  for (std::size_t i = 0; i < r.outcomes.size(); ++i) {
    const UpdatedRecord& u = r.outcomes[i];
    if (u.outcome == Outcome::Moved) continue;
    const std::string reason = u.outcome == Outcome::AllZero ? "enregistrement tout à zéro"
                               : u.outcome == Outcome::NoStar
                                   ? "aucune étoile de référence"
                                   : "reconnu par sa position seule (" + starName(u) +
                                         ") ; --by-position pour le mettre à jour";
    Print(io, io.out, "# " + Head(i, r.records) + "  laissé tel quel : " + reason + "\n");
  }
  Say(io, "# " + std::to_string(r.moved) + " mis à jour, " +
              Count(r.untouched, "laissé tel quel", "laissés tels quels"));
}

void Present(Output& io, const CheckReport& r) {
  using Zero = SuspectRecord::Zero;
  const auto& records = *r.records;
  Say(io, CatalogueLine(r.catalogue));
  Say(io, EpochLine(r.analysis));
  Say(io, "# Tolérance : " + Fixed(r.tolerance, 2) + "′ sur la position, " +
              Fixed(r.tolerance / 10, 3) + "′ par an sur les variations annuelles");
  if (r.catalogue.trailingBytes) Say(io, "# Suspect : " + PartialNote(r.catalogue));
  for (const SuspectRecord& s : r.suspects) {
    std::vector<std::string> causes;
    if (s.duplicateOf >= 0)
      causes.push_back("doublon : l'enregistrement " + std::to_string(s.duplicateOf) +
                       " est aussi " + (*r.stars)[static_cast<std::size_t>(s.star)].name);
    if (s.zero == Zero::AllZero) causes.push_back("enregistrement tout à zéro");
    if (s.zero == Zero::NumbersZero)
      causes.push_back("nombres à zéro : update lui donnera sa position");
    const Diagnosis* d =
        s.diagnosis >= 0 ? &r.diagnoses[static_cast<std::size_t>(s.diagnosis)] : nullptr;
    if (d) causes.insert(causes.end(), d->causes.begin(), d->causes.end());
    if (s.startUpRefused)
      causes.push_back(
          "le démarrage de la suite refuse ce catalogue : le nom de l'enregistrement 60 doit "
          "commencer par « S » et avoir un blanc en 16e position");
    std::string line = Head(static_cast<std::size_t>(s.number), records);
    if (d) line += "  écart " + Fixed(d->offset, 2) + "′";
    for (std::size_t k = 0; k < causes.size(); ++k) line += (k == 0 ? " : " : " ; ") + causes[k];
    Say(io, line);
  }
  if (r.noRecord60)
    Say(io, "# Suspect : pas d'enregistrement 60, le démarrage de la suite refusera ce catalogue");
  if (!r.unmatched.empty()) {
    std::string unknown;
    for (int i : r.unmatched) {
      const formats::StarRecord& record = records[static_cast<std::size_t>(i)];
      unknown += (unknown.empty() ? "" : " ; ") + std::to_string(i) + " " +
                 console::GlyphsToUtf8(formats::CountedText(record.Name, formats::StarNameMax));
    }
    Say(io, "# Sans étoile de référence : " + unknown);
  }
  Say(io, "# " + Count(r.suspectCount, "suspect", "suspects"));
}

void Present(Output& io, const NewReport& r) {
  Say(io, CatalogueLine(r.catalogue));
  Say(io, DateLine(r.dated));
  if (r.list == StarList::French) {
    Say(io,
        "# liste french : la Polaire, puis les 80 autres étoiles des éphémérides nautiques "
        "françaises par SHA décroissante");
    if (r.swap)
      Say(io, "# enregistrements 60 et " + std::to_string(r.swap->record) + " : " + r.swap->to60 +
                  " et " + r.swap->from60 + " échangées pour le démarrage de la suite");
  } else {
    Say(io,
        "# liste nautical : la Polaire, les 57 étoiles des éphémérides, Mimosa, Castor et "
        "Sadr");
  }
}

void Present(Output& io, const ImportReport& r) {
  Say(io, "# " + r.cataloguePath + " : " +
              Count(r.records.size(), "enregistrement importé", "enregistrements importés") +
              " de " + r.csvPath);
}

void Present(Output& io, const ExportReport& r) {
  if (r.catalogue.trailingBytes)
    Complain(io, "attention : " + r.catalogue.path + " : " + PartialNote(r.catalogue) +
                     " ; ces octets ne sont pas exportés");
  // Row by row: the text of the whole catalogue is never held.
  std::string row = starcsv::CsvHeader(r.dialect);
  io.out << row;
  for (std::size_t i = 0; i < r.records->size(); ++i) {
    row.clear();
    starcsv::AppendCsvRow(row, i, (*r.records)[i], r.dialect);
    io.out << row;
  }
}

}  // namespace starcat
