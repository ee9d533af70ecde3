// starcat new: a catalogue made from the reference table, at a date.

#include <sys/stat.h>

#include <algorithm>

#include "console/console.h"
#include "console/cp850.h"
#include "starcat/work.h"

namespace starcat {

namespace {

// The stars of the nautical almanacs' list, as the sample catalogue holds
// them: Polaris, the 57, then Mimosa, Castor and Sadr, so that record 60 is
// Sadr. They are the first of the reference table, in its order.
constexpr std::size_t NauticalListSize = 61;

// A star's name as a record holds it: the first of its names that code page
// 850 writes in 16 bytes, padded with blanks, length 16.
bool RecordName(const ReferenceStar& star, formats::StarRecord& r) {
  std::vector<std::string> names = {star.name};
  names.insert(names.end(), star.aliases.begin(), star.aliases.end());
  for (const std::string& name : names) {
    std::string bytes;
    if (!console::Utf8ToCp850(name, bytes) || bytes.size() > formats::StarNameMax) continue;
    r.Name[0] = formats::StarNameMax;
    for (std::size_t i = 0; i < formats::StarNameMax; ++i)
      r.Name[1 + i] = i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : ' ';
    return true;
  }
  return false;
}

// The start-up of the suite refuses a catalogue unless its record 60 has a
// name that begins with "S" and a blank in its 16th position.
bool StartUpAccepts(const formats::StarRecord& r) { return r.Name[1] == 'S' && r.Name[16] == ' '; }

// The French almanac's 81 stars in the order of its star pages: Polaris (the
// one nearest the pole) first, then the others by decreasing SHA of the
// date; where record 60 would not satisfy the start-up, it changes places
// with the nearest record that does (the earlier of two as near). False
// with a message when the table does not mark 81 stars.
bool FrenchList(Output& io, Job& job, PlacesOfDate& places, std::vector<int>& order,
                std::string& swapNote) {
  for (std::size_t i = 0; i < job.stars.size(); ++i)
    if (job.stars[i].inList81) order.push_back(static_cast<int>(i));
  if (order.size() != 81) {
    Complain(io, "la table de référence marque " + std::to_string(order.size()) +
                     " étoiles de la liste french, et non 81");
    return false;
  }
  auto polaris = std::max_element(order.begin(), order.end(), [&](int a, int b) {
    return job.stars[static_cast<std::size_t>(a)].decDeg <
           job.stars[static_cast<std::size_t>(b)].decDeg;
  });
  std::iter_swap(order.begin(), polaris);
  std::stable_sort(order.begin() + 1, order.end(),
                   [&](int a, int b) { return places.Of(a).sha > places.Of(b).sha; });
  auto accepts = [&](std::size_t k) {
    formats::StarRecord r{};
    return RecordName(job.stars[static_cast<std::size_t>(order[k])], r) && StartUpAccepts(r);
  };
  if (accepts(60)) return true;
  for (std::size_t d = 1; d < order.size(); ++d)
    for (std::size_t k : {60 - d, 60 + d})
      if (k >= 1 && k < order.size() && accepts(k)) {
        swapNote = "# enregistrements 60 et " + std::to_string(k) + " : " +
                   job.stars[static_cast<std::size_t>(order[k])].name + " et " +
                   job.stars[static_cast<std::size_t>(order[60])].name +
                   " échangées pour le démarrage de la suite";
        std::swap(order[60], order[k]);
        return true;
      }
  Complain(io, "aucune étoile de la liste french ne peut être l'enregistrement 60");
  return false;
}

}  // namespace

int New(Output& io, Job& job) {
  job.cataloguePath = Resolve(job.given.positionals.back());
  struct stat st;
  if (lstat(job.cataloguePath.c_str(), &st) == 0 && !job.Has("--force")) {
    Complain(io, job.cataloguePath + " existe déjà ; --force pour le remplacer");
    return ExitBad;
  }
  const bool french = job.given.Value("--list", "nautical") == "french";
  PlacesOfDate places(job.stars, job.place, job.tt);
  std::vector<int> order;
  std::string swapNote;
  if (french) {
    if (!FrenchList(io, job, places, order, swapNote)) return ExitBad;
  } else {
    if (job.stars.size() < NauticalListSize) {
      Complain(io, "la table de référence n'a pas les " + std::to_string(NauticalListSize) +
                       " étoiles de la liste nautical");
      return ExitBad;
    }
    for (std::size_t i = 0; i < NauticalListSize; ++i) order.push_back(static_cast<int>(i));
  }
  std::vector<formats::StarRecord> records(order.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    formats::StarRecord& r = records[i];
    const ReferenceStar& star = job.stars[static_cast<std::size_t>(order[i])];
    if (!RecordName(star, r)) {
      Complain(io, "aucun nom de " + star.name + " ne tient en 16 caractères");
      return ExitBad;
    }
    const PlaceAndRate& p = places.Of(order[i]);
    console::OrRunError(stars::StoreValues(p, r));
  }
  // An empty lock: the file is yet to be made.
  if (int code = Replace(io, job.cataloguePath, BytesOfCatalogue(records), job.lock, false);
      code != ExitOk)
    return code;
  job.catalogue.records = records;
  Say(io, CatalogueLine(job));
  Say(io, DateLine(job));
  if (french) {
    Say(io,
        "# liste french : la Polaire, puis les 80 autres étoiles des éphémérides nautiques "
        "françaises par SHA décroissante");
    if (!swapNote.empty()) Say(io, swapNote);
  } else {
    Say(io,
        "# liste nautical : la Polaire, les 57 étoiles des éphémérides, Mimosa, Castor et "
        "Sadr");
  }
  return ExitOk;
}

}  // namespace starcat
