// starcat's files: names resolved, inputs checked and read, the catalogue
// read under its lock, files replaced, and the file layer's errors in French.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "console/console.h"
#include "console/cp850.h"
#include "starcat/work.h"

namespace starcat {

namespace {

std::string InUseText(const std::string& path) {
  return path +
         " : fichier utilisé par un autre programme ; rien n'est modifié (--wait pour "
         "attendre qu'il le libère)";
}

}  // namespace

std::string Resolve(const std::string& given) {
  std::string cp850;
  if (!console::Utf8ToCp850(given, cp850)) return given;
  return storage::ResolvePath(cp850);
}

bool Readable(Output& io, const std::string& path, const std::string& what) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    Complain(io, what + " introuvable : " + path);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    Complain(io, what + " " + path + " : ce n'est pas un fichier ordinaire");
    return false;
  }
  if (access(path.c_str(), R_OK) != 0) {
    Complain(io, what + " " + path + " : lecture refusée");
    return false;
  }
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

void SayNotices(Output& io) {
  for (const std::string& notice : storage::TakeFileNotices()) Complain(io, notice);
}

// What the file holds after a failed write.
std::string StateText() {
  switch (storage::LastWriteState()) {
    case storage::WriteState::Old:
      return "l'ancien contenu reste";
    case storage::WriteState::New:
      return "le nouveau contenu est en place, mais la fin de l'écriture a échoué : il "
             "n'est peut-être pas encore sûr sur le disque";
    default:
      return "le contenu du fichier est incertain";
  }
}

int ExitOfFileError(Output& io, const std::string& path, int code) {
  SayNotices(io);
  switch (code) {
    case 0:
      return ExitOk;
    case storage::ErrInterrupted:
      Complain(io, "attente de " + path + " interrompue ; rien n'est modifié");
      return 128 + storage::InterruptingSignal();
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
      Complain(io,
               "lecture de " + path + " impossible : " + CauseText(storage::LastFailureCause()));
      return ExitRead;
    case console::ErrDiskWrite:
      Complain(io, "écriture de " + path + " impossible : " +
                       CauseText(storage::LastFailureCause()) + " ; " + StateText());
      return ExitWrite;
    case console::ErrPathNotFound:
      Complain(io, "impossible d'écrire " + path + " : répertoire introuvable");
      return ExitBad;
    default:
      Complain(io, path + " n'est pas accessible");
      return ExitBad;
  }
}

int Replace(Output& io, const std::string& path, const std::string& bytes, storage::FileLock& lock,
            bool inPlace) {
  storage::ReplaceOptions options;
  options.lock = &lock;
  options.unjournaled = inPlace ? storage::Unjournaled::Risk : storage::Unjournaled::Refuse;
  return ExitOfFileError(io, path, storage::ReplaceWholeFile(path, bytes, options));
}

bool LoadReference(Output& io, Job& job) {
  std::string text;
  std::string name = "table de référence intégrée";
  if (job.Has("--reference")) {
    std::string path = Resolve(job.given.Value("--reference"));
    if (!Readable(io, path, "table de référence")) return false;
    if (ExitOfFileError(io, path, storage::ReadInputFile(path, text, ReferenceFileMax)) != ExitOk)
      return false;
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

int LoadCatalogue(Output& io, Job& job, bool rewrite) {
  job.cataloguePath = Resolve(job.catalogueGiven.empty() ? "STARS.SXT" : job.catalogueGiven);
  if (!Readable(io, job.cataloguePath, "catalogue")) return ExitBad;
  struct stat st;
  if (stat(job.cataloguePath.c_str(), &st) == 0 && st.st_size > MostCatalogueBytes) {
    Complain(io, job.cataloguePath + " : " +
                     Count(static_cast<std::size_t>(st.st_size), "octet", "octets") +
                     ", plus de 32 768 enregistrements : un catalogue en a au plus 32 768, "
                     "numérotés de 0 à 32 767");
    return ExitBad;
  }
  if (rewrite && access(job.cataloguePath.c_str(), W_OK) != 0) {
    Complain(io, "impossible d'écrire " + job.cataloguePath + " : accès refusé");
    return ExitBad;
  }
  std::string bytes;
  int code = job.lock.Acquire(job.cataloguePath, rewrite, job.Has("--wait"));
  // The bound once more on the file locked, which may not be the one above.
  if (code == 0 && fstat(job.lock.Fd(), &st) == 0 && st.st_size > MostCatalogueBytes)
    code = storage::ErrTooLarge;
  if (code == 0)
    code = storage::ReadWholeFile(job.lock, job.cataloguePath, bytes, job.Has("--wait"));
  if (code == 0 && bytes.size() > static_cast<std::size_t>(MostCatalogueBytes))
    code = storage::ErrTooLarge;
  if (code != 0) return ExitOfFileError(io, job.cataloguePath, code);
  SayNotices(io);
  job.catalogue = CatalogueOfBytes(bytes);
  return ExitOk;
}

}  // namespace starcat
