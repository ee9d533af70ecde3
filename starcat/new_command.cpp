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
    formats::StoreStarName(r, bytes);
    return true;
  }
  return false;
}

// The French almanac's 81 stars in the order of its star pages: Polaris (the
// one nearest the pole) first, then the others by decreasing SHA of the
// date; where record 60 would not satisfy the start-up, it changes places
// with the nearest record that does (the earlier of two as near). A refusal
// when the table does not mark 81 stars, or none can be record 60.
std::optional<Refusal> FrenchList(const Job& job, PlacesOfDate& places, std::vector<int>& order,
                                  std::optional<NewReport::Swap>& swap) {
  for (std::size_t i = 0; i < job.stars.size(); ++i)
    if (job.stars[i].inList81) order.push_back(static_cast<int>(i));
  if (order.size() != 81)
    return Refusal{"la table de référence marque " + std::to_string(order.size()) +
                   " étoiles de la liste french, et non 81"};
  auto star = [&](std::size_t k) -> const ReferenceStar& {
    return job.stars[static_cast<std::size_t>(order[k])];
  };
  auto polaris = std::max_element(order.begin(), order.end(), [&](int a, int b) {
    return job.stars[static_cast<std::size_t>(a)].decDeg <
           job.stars[static_cast<std::size_t>(b)].decDeg;
  });
  std::iter_swap(order.begin(), polaris);
  std::stable_sort(order.begin() + 1, order.end(),
                   [&](int a, int b) { return places.Of(a).sha > places.Of(b).sha; });
  auto accepts = [&](std::size_t k) {
    formats::StarRecord r{};
    return RecordName(star(k), r) && StartUpAccepts(r);
  };
  if (accepts(60)) return std::nullopt;
  for (std::size_t d = 1; d < order.size(); ++d)
    for (std::size_t k : {60 - d, 60 + d})
      if (k >= 1 && k < order.size() && accepts(k)) {
        swap = NewReport::Swap{k, star(k).name, star(60).name};
        std::swap(order[60], order[k]);
        return std::nullopt;
      }
  return Refusal{"aucune étoile de la liste french ne peut être l'enregistrement 60"};
}

Computed<NewReport> ComputeNew(const Job& job) {
  NewReport r;
  r.catalogue.path = job.cataloguePath;
  r.dated = DatedOf(job);
  r.list = job.list;
  PlacesOfDate places(job.stars, job.place, job.tt);
  std::vector<int> order;
  if (r.list == StarList::French) {
    if (std::optional<Refusal> no = FrenchList(job, places, order, r.swap)) return *no;
  } else {
    if (job.stars.size() < NauticalListSize)
      return Refusal{"la table de référence n'a pas les " + std::to_string(NauticalListSize) +
                     " étoiles de la liste nautical"};
    for (std::size_t i = 0; i < NauticalListSize; ++i) order.push_back(static_cast<int>(i));
  }
  r.records.resize(order.size());
  for (std::size_t i = 0; i < r.records.size(); ++i) {
    formats::StarRecord& record = r.records[i];
    const ReferenceStar& star = job.stars[static_cast<std::size_t>(order[i])];
    if (!RecordName(star, record))
      return Refusal{"aucun nom de " + star.name + " ne tient en 16 caractères"};
    const PlaceAndRate& p = places.Of(order[i]);
    console::OrRunError(stars::StoreValues(p, record));
  }
  r.catalogue.records = r.records.size();
  return r;
}

}  // namespace

bool StartUpAccepts(const formats::StarRecord& r) { return r.Name[1] == 'S' && r.Name[16] == ' '; }

int New(Output& io, Job& job) {
  job.cataloguePath = storage::ResolveGivenPath(job.given.positionals.back());
  struct stat st;
  if (lstat(job.cataloguePath.c_str(), &st) == 0 && !job.Has("--force")) {
    Complain(io, job.cataloguePath + " existe déjà ; --force pour le remplacer");
    return ExitBad;
  }
  Computed<NewReport> computed = ComputeNew(job);
  if (const Refusal* no = std::get_if<Refusal>(&computed)) return Present(io, *no);
  const NewReport& r = std::get<NewReport>(computed);
  // A store not opened: the file is yet to be made (or, with --force,
  // replaced under the lock that the replacement takes).
  job.store = formats::CatalogueFile::At(job.cataloguePath);
  if (int code = Replace(io, job, r.records, false); code != ExitOk) return code;
  Present(io, r);
  return ExitOk;
}

}  // namespace starcat
