// sights' files, read only: inputs read within their bounds, the reference
// table and the catalogue loaded, the file layer's failures in French.
#include "storage/files.h"

#include <cstring>
#include <utility>

#include "console/console.h"
#include "formats/catalogue.h"
#include "sights/context.h"

namespace sights {

namespace {

// A failure that may come from the file itself: what stands in its way is
// looked up again for the message.
bool MayHaveAnObstacle(const console::Failure& failure) {
  return failure.code == console::ErrFileNotFound || failure.code == console::ErrPathNotFound ||
         failure.code == console::ErrAccessDenied;
}

// A file that is not there, or not a regular file: the message, and true.
bool Obstacle(const storage::Refusal& r, const std::string& path, const std::string& what,
              std::string& error) {
  if (!r.found)
    error = what + " introuvable : " + path;
  else if (!r.regular)
    error = what + " " + path + " : ce n'est pas un fichier ordinaire";
  else
    return false;
  return true;
}

}  // namespace

console::Result<std::string, console::Message> ReadFile(const std::string& path,
                                                        const std::string& what,
                                                        std::size_t maxBytes) {
  console::Result<std::string> read = storage::ReadInputFile(path, maxBytes);
  if (read) return std::move(*read);
  std::string error;
  if (MayHaveAnObstacle(read.Error()) &&
      Obstacle(storage::WhyRefused(path, false), path, what, error))
    return console::Message{error};
  switch (read.Code()) {
    case storage::ErrTooLarge:
      return console::Message{what + " " + path + " trop grand : plus de " +
                              std::to_string(maxBytes >> 10) + " Kio ; il n'est pas lu"};
    case console::ErrDiskRead:
      return console::Message{what + " " + path + " : erreur de lecture (" +
                              std::strerror(read.Error().cause) + ")"};
    default:
      return console::Message{what + " " + path + " : lecture refusée"};
  }
}

bool ReadInput(Context& c, const std::string& path, const std::string& what, std::string& bytes) {
  auto read = ReadFile(path, what, SightsFileMax);
  if (!read) {
    Complain(c, read.Error().text);
    return false;
  }
  bytes = std::move(*read);
  return true;
}

bool LoadReference(Context& c) {
  auto table = stars::ParseReference(stars::BuiltInReferenceText());
  if (!table) {
    Complain(c, "table de référence intégrée : " + table.Error().text);
    return false;
  }
  c.reference = std::move(*table);
  return true;
}

bool LoadCatalogue(Context& c, const cli::Parsed& p) {
  const bool given = p.Has("--catalogue");
  std::string path =
      given ? storage::ResolveGivenPath(p.Value("--catalogue")) : storage::ResolvePath("stars.SXT");
  // Under a shared lock, so that no change in place is seen half made, and
  // after any rollback journal that a killed program left is played back.
  storage::SetWaitLimit(cli::WaitLimit(p));
  console::Result<formats::CatalogueFile> opened =
      formats::CatalogueFile::Open(path, formats::CatalogueAccess::Read, p.Has("--wait"));
  if (opened) {
    c.notices.insert(c.notices.end(), opened->Told().begin(), opened->Told().end());
    c.records = opened->Records().records;
    if (c.records.empty())
      c.note = "catalogue " + path + " vide : les étoiles de la table de référence";
    return true;
  }
  const console::Failure& failure = opened.Error();
  if (MayHaveAnObstacle(failure) || failure.code == storage::ErrTooLarge) {
    const storage::Refusal r = storage::WhyRefused(path, false);
    if (!given && !r.found) {
      c.note = "catalogue " + path + " introuvable : les étoiles de la table de référence";
      return true;
    }
    // Record numbers run from 0 to 32,767: a larger file is not a catalogue
    // (and is not read into memory).
    std::string error;
    if (r.found && r.regular && static_cast<std::uintmax_t>(r.size) > formats::CatalogueBytesMax)
      error = "catalogue " + path + " trop grand : plus de 32 768 enregistrements";
    if (!error.empty() || Obstacle(r, path, "catalogue", error)) {
      Complain(c, error);
      return false;
    }
  }
  c.notices.insert(c.notices.end(), failure.notices.begin(), failure.notices.end());
  switch (failure.code) {
    case storage::ErrFileInUse:
      Complain(c, "catalogue " + path +
                      " : utilisé par un autre programme (--wait pour attendre qu'il le "
                      "libère)");
      return false;
    case storage::ErrInterrupted:
      Complain(c, "attente du catalogue " + path + " interrompue");
      return false;
    case storage::ErrTooLarge:
      Complain(c, "catalogue " + path + " trop grand : plus de 32 768 enregistrements");
      return false;
    case console::ErrDiskRead:
      Complain(c, "lecture du catalogue " + path + " impossible : " + std::strerror(failure.cause));
      return false;
    case console::ErrFileNotFound:
    case console::ErrPathNotFound:
      Complain(c, "catalogue introuvable : " + path);
      return false;
    default:
      Complain(c, "catalogue " + path +
                      " : lecture refusée, ou journal d'une modification interrompue qui ne "
                      "peut être rejoué");
      return false;
  }
}

}  // namespace sights
