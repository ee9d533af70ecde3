// starcat's files: the catalogue opened through its one store, inputs read,
// files replaced, and the file layer's failures in French.
#include <cerrno>
#include <cstring>
#include <utility>

#include "console/console.h"
#include "starcat/work.h"

namespace starcat {

namespace {

std::string InUseText(const std::string& path) {
  return path +
         " : fichier utilisé par un autre programme ; rien n'est modifié (--wait pour "
         "attendre qu'il le libère)";
}

// What the file holds after a failed write.
std::string StateText(storage::WriteState state) {
  switch (state) {
    case storage::WriteState::Old:
      return "l'ancien contenu reste";
    case storage::WriteState::New:
      return "le nouveau contenu est en place, mais la fin de l'écriture a échoué : il "
             "n'est peut-être pas encore sûr sur le disque";
    default:
      return "le contenu du fichier est incertain";
  }
}

// A failure that may come from the file itself rather than from the file
// layer's work on it: what stands in its way is said instead, looked up
// again.
bool MayHaveAnObstacle(const console::Failure& failure) {
  return failure.code == console::ErrFileNotFound || failure.code == console::ErrPathNotFound ||
         failure.code == console::ErrAccessDenied || failure.code == storage::ErrTooLarge;
}

}  // namespace

bool SayObstacle(Output& io, const storage::Refusal& r, const std::string& path,
                 const std::string& what) {
  if (!r.found)
    Complain(io, what + " introuvable : " + path);
  else if (!r.regular)
    Complain(io, what + " " + path + " : ce n'est pas un fichier ordinaire");
  else if (!r.readable)
    Complain(io, what + " " + path + " : lecture refusée");
  else
    return false;
  return true;
}

std::string CauseText(int err) {
  switch (err) {
    case ENOSPC:
      return "disque plein";
    case EDQUOT:
      return "quota de disque dépassé";
    case EFBIG:
      return "fichier trop grand (taille limitée, ulimit -f)";
    case EIO:
      return "erreur d'entrée-sortie";
    case EROFS:
      return "système de fichiers en lecture seule";
    case EACCES:
    case EPERM:
      return "accès refusé";
    default:
      return err ? std::strerror(err) : "erreur d'entrée-sortie";
  }
}

void SayNotices(Output& io, const storage::Notices& notices) {
  for (const std::string& notice : notices) Complain(io, notice);
}

int ExitOfFileError(Output& io, const std::string& path, const console::Failure& failure) {
  SayNotices(io, failure.notices);
  switch (failure.code) {
    case 0:
      return ExitOk;
    case storage::ErrInterrupted:
      Complain(io, "attente de " + path + " interrompue ; rien n'est modifié");
      return 128 + failure.cause;
    case storage::ErrTooLarge:
      Complain(io, path + " : fichier trop grand ; il n'est pas lu");
      return ExitBad;
    case storage::ErrJournal:
      Complain(io, path +
                       " : une modification en place inachevée ou un journal qui ne peut être "
                       "appliqué (voir ci-dessus) ; rien n'est modifié");
      return ExitBad;
    case storage::ErrFileInUse:
      Complain(io, InUseText(path));
      return ExitBad;
    case storage::ErrNoJournal:
      Complain(io, "impossible de réécrire " + path +
                       " sans risque : aucun journal ne peut être créé à côté de lui ; rien "
                       "n'est modifié (--in-place pour accepter qu'un arrêt en cours "
                       "d'écriture le laisse en partie ancien)");
      return ExitBad;
    case console::ErrDiskRead:
      Complain(io, "lecture de " + path + " impossible : " + CauseText(failure.cause));
      return ExitRead;
    case console::ErrDiskWrite:
      Complain(io, "écriture de " + path + " impossible : " + CauseText(failure.cause) + " ; " +
                       StateText(failure.state));
      return ExitWrite;
    case console::ErrPathNotFound:
      Complain(io, "impossible d'écrire " + path + " : répertoire introuvable");
      return ExitBad;
    default:
      Complain(io, path + " n'est pas accessible");
      return ExitBad;
  }
}

int ExitOfReplacement(Output& io, const std::string& path,
                      const console::Result<storage::Notices>& replaced) {
  if (!replaced) return ExitOfFileError(io, path, replaced.Error());
  SayNotices(io, *replaced);
  return ExitOk;
}

int Replace(Output& io, Job& job, const std::vector<formats::StarRecord>& records, bool inPlace) {
  return ExitOfReplacement(io, job.cataloguePath,
                           job.store.Replace(records, inPlace ? storage::Unjournaled::Risk
                                                              : storage::Unjournaled::Refuse));
}

bool LoadReference(Output& io, Job& job) {
  std::string text;
  std::string name = "table de référence intégrée";
  if (job.Has("--reference")) {
    std::string path = storage::ResolveGivenPath(job.given.Value("--reference"));
    console::Result<std::string> read = storage::ReadInputFile(path, ReferenceFileMax);
    if (!read) {
      if (MayHaveAnObstacle(read.Error()) &&
          SayObstacle(io, storage::WhyRefused(path, false), path, "table de référence"))
        return false;
      ExitOfFileError(io, path, read.Error());
      return false;
    }
    text = std::move(*read);
    name = path;
  } else {
    text = std::string(BuiltInReferenceText());
  }
  auto table = ParseReference(text);
  if (!table) {
    Complain(io, name + ", " + table.Error().text);
    return false;
  }
  job.stars = std::move(*table);
  return true;
}

int LoadCatalogue(Output& io, Job& job, formats::CatalogueAccess access) {
  job.cataloguePath =
      storage::ResolveGivenPath(job.catalogueGiven.empty() ? "STARS.SXT" : job.catalogueGiven);
  console::Result<formats::CatalogueFile> opened =
      formats::CatalogueFile::Open(job.cataloguePath, access, job.Has("--wait"));
  if (!opened) {
    const console::Failure& failure = opened.Error();
    if (MayHaveAnObstacle(failure)) {
      // In the order a user looks: the file, its size, then its permission.
      const bool write = access != formats::CatalogueAccess::Read;
      const storage::Refusal r = storage::WhyRefused(job.cataloguePath, write);
      if (SayObstacle(io, r, job.cataloguePath, "catalogue")) return ExitBad;
      if (static_cast<std::uintmax_t>(r.size) > formats::CatalogueBytesMax) {
        Complain(io, job.cataloguePath + " : " +
                         Count(static_cast<std::size_t>(r.size), "octet", "octets") +
                         ", plus de 32 768 enregistrements : un catalogue en a au plus 32 768, "
                         "numérotés de 0 à 32 767");
        return ExitBad;
      }
      if (!r.writable) {
        Complain(io, "impossible d'écrire " + job.cataloguePath + " : accès refusé");
        return ExitBad;
      }
    }
    return ExitOfFileError(io, job.cataloguePath, failure);
  }
  job.store = std::move(*opened);
  SayNotices(io, job.store.Told());
  job.catalogue = job.store.Records();
  return ExitOk;
}

}  // namespace starcat
