// sights' files, read only: names resolved, inputs read within their bounds,
// the reference table and the catalogue loaded.
#include "storage/files.h"

#include <sys/stat.h>

#include <cstring>
#include <utility>

#include "console/console.h"
#include "console/cp850.h"
#include "sights/context.h"

namespace sights {

namespace {

// A regular file that exists, or the message that says otherwise.
console::StatusOf<console::Message> Readable(const std::string& path, const std::string& what) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return console::Message{what + " introuvable : " + path};
  if (!S_ISREG(st.st_mode))
    return console::Message{what + " " + path + " : ce n'est pas un fichier ordinaire"};
  return {};
}

}  // namespace

std::string FileSystemName(const std::string& given) {
  std::string cp850;
  if (!console::Utf8ToCp850(given, cp850)) return given;
  return storage::ResolvePath(cp850);
}

console::Result<std::string, console::Message> ReadFile(const std::string& path,
                                                        const std::string& what,
                                                        std::size_t maxBytes) {
  if (const auto readable = Readable(path, what); !readable) return readable.Error();
  std::string bytes;
  switch (storage::ReadInputFile(path, bytes, maxBytes)) {
    case 0:
      return bytes;
    case storage::ErrTooLarge:
      return console::Message{what + " " + path + " trop grand : plus de " +
                              std::to_string(maxBytes >> 10) + " Kio ; il n'est pas lu"};
    case console::ErrDiskRead:
      return console::Message{what + " " + path + " : erreur de lecture (" +
                              std::strerror(storage::LastFailureCause()) + ")"};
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
  std::string path = p.Has("--catalogue") ? FileSystemName(p.Value("--catalogue"))
                                          : storage::ResolvePath("stars.SXT");
  struct stat st;
  if (!p.Has("--catalogue") && stat(path.c_str(), &st) != 0) {
    c.note = "catalogue " + path + " introuvable : les étoiles de la table de référence";
    return true;
  }
  // Record numbers run from 0 to 32,767: a larger file is not a catalogue
  // (and is not read into memory).
  constexpr off_t MostBytes = static_cast<off_t>(formats::StarRecordsMax * formats::StarRecordSize);
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > MostBytes) {
    Complain(c, "catalogue " + path + " trop grand : plus de 32 768 enregistrements");
    return false;
  }
  std::string bytes;
  if (const auto readable = Readable(path, "catalogue"); !readable) {
    Complain(c, readable.Error().text);
    return false;
  }
  // Under a shared lock, so that no change in place is seen half made, and
  // after any rollback journal that a killed program left is played back.
  storage::SetWaitLimit(cli::WaitLimit(p));
  switch (
      storage::ReadDataFile(path, bytes, p.Has("--wait"), static_cast<std::size_t>(MostBytes))) {
    case 0:
      break;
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
      Complain(c, "lecture du catalogue " + path +
                      " impossible : " + std::strerror(storage::LastFailureCause()));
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
  c.records = formats::CatalogueOfBytes(bytes).records;
  if (c.records.empty())
    c.note = "catalogue " + path + " vide : les étoiles de la table de référence";
  return true;
}

}  // namespace sights
