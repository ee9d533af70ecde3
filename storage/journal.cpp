// The rollback journal of an in-place change: its making, its commit, and
// the recovery of a file before it is used (its play-back, or setting it
// aside); its bytes and the file's mark are in journalbytes.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "storage/files.h"
#include "storage/files_internal.h"
#include "storage/journal_internal.h"

namespace storage {

using namespace detail;
using namespace detail::journal;

namespace {

// Puts the journal's old bytes and length back into the open file.
bool PlayBack(int fd, const JournalEntry& e) {
  bool ok = WriteFullAt(fd, e.saved.data(), e.saved.size(), e.savedAt);
  ok = ok && ftruncate(fd, e.oldLength) == 0;
  ok = ok && fsync(fd) == 0;
  if (!ok) LastCause = errno;
  return ok;
}

// The end of a journal whose change is over (played back, or complete): it
// is marked done in place and flushed, the file's mark goes, and then the
// journal itself; a kill between any two steps leaves a journal that says
// done, which the next open removes. False (cause kept) when a step fails.
bool Retire(int jfd, const std::string& name, int fd) {
  bool ok = WriteFullAt(jfd, DoneMagic.data(), DoneMagic.size(), 0) && fsync(jfd) == 0;
  ok = ok && (!MayMark(fd) || RemoveMark(fd));
  ok = ok && unlink(name.c_str()) == 0;
  if (!ok) LastCause = errno;
  return ok && FlushDirectory(DirectoryOf(name));
}

// What became of one journal.
enum class Outcome {
  None,       // there is none under that name
  Handled,    // played back, or removed, or set aside: the file is whole
  Left,       // not applied (a notice says why); the file is as it is
  Unapplied,  // it fits the file, but this open cannot play it back
  InUse,
  Interrupted,
  Failed,  // playing back failed (101)
};

// Sets the journal aside under a name that says what it is, with a notice.
Outcome SetAside(const std::string& name, const std::string& path, std::string_view kind,
                 const std::string& why, int fd, bool marked) {
  std::string aside = AsideName(path, kind);
  if (rename(name.c_str(), aside.c_str()) != 0) {
    Notice(name + " : " + why + " ; il n'est pas appliqué, et ne peut être mis de côté (" +
           std::strerror(errno) + ")");
    return Outcome::Left;
  }
  FlushDirectory(DirectoryOf(name));
  if (marked && MayMark(fd)) RemoveMark(fd);
  Notice(name + " : " + why + " ; il n'est pas appliqué, il est mis de côté sous " + aside);
  return Outcome::Handled;
}

// One journal, the one at name: played back, removed, set aside or left.
// marked tells whether the file's mark names it.
Outcome TryJournal(int fd, const struct stat& file, const std::string& path,
                   const std::string& name, const Mark& mark, bool wait, bool& marked) {
  marked = false;
  for (int tries = 0; tries < 100; ++tries) {
    struct stat seen;
    if (lstat(name.c_str(), &seen) != 0) {
      if (errno == ENOENT) return Outcome::None;
      Notice(name + " : journal inaccessible (" + std::strerror(errno) +
             ") ; il n'est pas appliqué");
      return Outcome::Left;
    }
    marked = mark.Names(seen);
    int jfd = open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (jfd < 0 && errno == ENOENT) continue;
    if (jfd < 0) {
      std::string why = errno == ELOOP    ? "journal qui est un lien symbolique"
                        : errno == EISDIR ? "ce n'est pas un fichier"
                        : errno == EACCES || errno == EPERM
                            ? "journal d'un autre utilisateur, ou illisible"
                            : std::string("journal inaccessible (") + std::strerror(errno) + ")";
      Notice(name + " : " + why + " ; il n'est pas appliqué");
      return Outcome::Left;
    }
    struct stat held;
    if (fstat(jfd, &held) != 0) {
      close(jfd);
      Notice(name + " : journal inaccessible ; il n'est pas appliqué");
      return Outcome::Left;
    }
    std::string refusal;
    if (!S_ISREG(held.st_mode))
      refusal = "ce n'est pas un fichier";
    else if (held.st_nlink != 1)
      refusal = "journal qui a plusieurs noms (liens physiques)";
    else if (held.st_uid != geteuid() && held.st_uid != file.st_uid)
      refusal = "journal d'un autre utilisateur";
    else if (held.st_mode & (S_IWGRP | S_IWOTH))
      refusal = "journal que d'autres peuvent écrire";
    if (!refusal.empty()) {
      close(jfd);
      Notice(name + " : " + refusal + " ; il n'est pas appliqué");
      return Outcome::Left;
    }
    // A live writer holds its journal's lock until the journal is done.
    if (int err = LockWhole(jfd, F_WRLCK, wait); err != 0) {
      close(jfd);
      if (err == EINTR) return Outcome::Interrupted;
      if (err == EAGAIN) return Outcome::InUse;
      Notice(name + " : journal inaccessible ; il n'est pas appliqué");
      return Outcome::Left;
    }
    struct stat named;
    if (lstat(name.c_str(), &named) != 0 || !SameFile(held, named) || !SameFile(held, seen) ||
        fstat(jfd, &held) != 0) {
      // Its writer finished with it, or another program played it back.
      close(jfd);
      continue;
    }
    if (held.st_size > JournalMax) {
      close(jfd);
      return SetAside(name, path, "endommage",
                      "journal endommagé (" + std::to_string(held.st_size) + " octets)", fd,
                      marked);
    }
    std::string bytes(static_cast<std::size_t>(held.st_size), '\0');
    if (ReadFullAt(jfd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
      close(jfd);
      Notice(name + " : lecture du journal impossible ; il n'est pas appliqué");
      return Outcome::Left;
    }
    JournalEntry e;
    Parsed parsed = ParseJournal(bytes, e);
    if (parsed == Parsed::Done) {
      // A complete change whose journal a kill left: only its removal is due
      // (the file's mark first, which only a program that may write the
      // file can remove: until then the journal stays, to say that the
      // change is complete).
      bool ok = (!marked || RemoveMark(fd)) && unlink(name.c_str()) == 0;
      if (ok) FlushDirectory(DirectoryOf(name));
      close(jfd);
      return Outcome::Handled;
    }
    Outcome outcome;
    if (parsed == Parsed::Damaged) {
      outcome = SetAside(name, path, "endommage",
                         "journal endommagé (sa somme de contrôle est fausse) : le fichier n'a "
                         "peut-être pas été remis dans son état d'avant",
                         fd, marked);
    } else if (e.dev != static_cast<std::uint64_t>(file.st_dev) ||
               e.ino != static_cast<std::uint64_t>(file.st_ino) || !FitsJournal(fd, file, e)) {
      outcome = SetAside(
          name, path, "perime",
          "journal périmé, fait pour un autre fichier ou pour un état antérieur de " + path, fd,
          marked);
    } else if (!marked) {
      // The file's mark comes after the journal and before the first write:
      // a journal that the mark does not name belongs to a change that a
      // kill stopped before it began. The file is as it was; the journal
      // goes (should another name of the file have been changed since, it
      // would otherwise take that change back).
      if (unlink(name.c_str()) == 0) FlushDirectory(DirectoryOf(name));
      outcome = Outcome::Handled;
    } else if (int w = WritableFd(fd); w < 0) {
      Notice(name + " : modification en place interrompue de " + path +
             " ; ce programme ne peut écrire le fichier pour la défaire");
      outcome = Outcome::Unapplied;
    } else {
      if (!PlayBack(w, e)) {
        outcome = Outcome::Failed;
      } else {
        // The file is old again; a failure to retire the journal leaves one
        // that fits the old file and puts the same bytes back once more.
        Retire(jfd, name, w);
        outcome = Outcome::Handled;
      }
      Release(w, fd);
    }
    close(jfd);
    return outcome;
  }
  Notice(name + " : journal qui change sans cesse ; il n'est pas appliqué");
  return Outcome::Left;
}

}  // namespace

int RecoverFile(int fd, const std::string& resolvedPath, bool mustWrite, bool wait) {
  std::string path;
  if (!FollowLinks(resolvedPath, path)) return console::ErrAccessDenied;
  struct stat file;
  if (fstat(fd, &file) != 0) return console::ErrAccessDenied;
  const Mark mark = MarkOf(fd);
  bool besideMarked = false, elsewhereMarked = false;
  Outcome beside = TryJournal(fd, file, path, JournalName(path), mark, wait, besideMarked);
  Outcome elsewhere = Outcome::None;
  // A change made through another name of the file (a hard link, a bind
  // mount): its journal is where the mark says.
  if (mark.present && !besideMarked && !mark.path.empty())
    elsewhere = TryJournal(fd, file, path, mark.path, mark, wait, elsewhereMarked);
  int code = 0;
  for (Outcome o : {beside, elsewhere}) {
    if (o == Outcome::InUse) return ErrFileInUse;
    if (o == Outcome::Interrupted) return ErrInterrupted;
    if (o == Outcome::Failed) return console::ErrDiskWrite;
    if (o == Outcome::Unapplied) code = ErrJournal;
  }
  // A journal that is not applied keeps a program that must write out; a
  // reader goes on, unless the file's mark says that the journal belongs to
  // a change of this file that may be half made.
  if (beside == Outcome::Left && (mustWrite || besideMarked)) code = ErrJournal;
  if (elsewhere == Outcome::Left && (mustWrite || elsewhereMarked)) code = ErrJournal;
  if (mark.present && !besideMarked && !elsewhereMarked && MarkOf(fd).value == mark.value) {
    Notice(path + " porte la marque d'une modification en place inachevée, mais son journal " +
           (mark.path.empty() ? std::string("(inconnu)") : mark.path) +
           " est introuvable (« setfattr -x " + MarkAttribute + " " + path +
           " » l'efface, si le fichier est sain)");
    code = ErrJournal;
  }
  RemoveTemporaries(path, DirectoryOf(path));
  return code;
}

namespace {

// A rollback journal for one in-place change, held (made, locked, flushed,
// named on the file's mark) from Begin until Commit or Abandon.
class Journal {
 public:
  ~Journal() {
    if (fd_ >= 0) close(fd_);
  }
  // 0 once the journal and the mark are durable; ErrNoJournal when neither
  // can be made here (the mark included: a file system without user
  // attributes); ErrFileInUse, ErrJournal; 101 when it cannot be written.
  int Begin(int fileFd, const std::string& path, const JournalEntry& e) {
    fileFd_ = fileFd;
    name_ = JournalName(path);
    dir_ = DirectoryOf(path);
    const std::string bytes = JournalBytes(e);
    const std::string absoluteName = AbsoluteName(name_);
    if (absoluteName.empty()) return ErrNoJournal;
    for (int tries = 0; tries < 100; ++tries) {
      // A journal appears whole, under its lock, or not at all.
      int fd = open(dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      bool unnamed = fd >= 0;
      if (!unnamed && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        fd = open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno != EEXIST) return ErrNoJournal;
        if (int code = RecoverFile(fileFd_, path, true); code != 0) return code;
        continue;
      }
      fd_ = fd;
      if (LockWhole(fd_, F_WRLCK, false) != 0) return Abandon(unnamed, ErrNoJournal);
      if (!WriteFullAt(fd_, bytes.data(), bytes.size(), 0) || fsync(fd_) != 0)
        return Abandon(unnamed, WriteFailure(errno));
      if (unnamed) {
        if (!LinkUnnamed(fd_, name_)) {
          int err = errno;
          close(fd_);
          fd_ = -1;
          if (err != EEXIST) return ErrNoJournal;
          if (int code = RecoverFile(fileFd_, path, true); code != 0) return code;
          continue;
        }
      } else {
        // Between its creation and its lock, a program that found it empty
        // and unlocked may have set it aside.
        struct stat held, named;
        if (fstat(fd_, &held) != 0 || lstat(name_.c_str(), &named) != 0 || !SameFile(held, named)) {
          close(fd_);
          fd_ = -1;
          continue;
        }
      }
      if (!FlushDirectory(dir_)) return Drop(WriteFailure(LastCause));
      // The mark, so that the file's other names see the change in progress.
      struct stat made;
      if (fstat(fd_, &made) != 0) return Drop(WriteFailure(errno));
      const std::string markValue = MarkValue(made, absoluteName);
      if (fsetxattr(fileFd_, MarkAttribute, markValue.data(), markValue.size(), 0) != 0)
        return Drop(ErrNoJournal);
      if (fsync(fileFd_) != 0) return Drop(WriteFailure(errno));
      return 0;
    }
    return ErrNoJournal;
  }

  // The new bytes are durable: the journal is marked done in place and
  // flushed (from then on the change stands), the mark goes, then the
  // journal. 0, or 101 with LastState: New once the journal says done, else
  // Old when the old bytes could be put back.
  int Commit(const JournalEntry& e) {
    if (!WriteFullAt(fd_, DoneMagic.data(), DoneMagic.size(), 0) || fsync(fd_) != 0) {
      int err = errno;
      // The journal may still say that the change is not made: the file is
      // taken back to its old bytes now, so that what it holds is known.
      LastState = PlayBack(fileFd_, e) ? WriteState::Old : WriteState::Unknown;
      return WriteFailure(err);
    }
    LastState = WriteState::New;
    if (!RemoveMark(fileFd_)) return WriteFailure(errno);
    if (unlink(name_.c_str()) != 0) return WriteFailure(errno);
    if (!FlushDirectory(dir_)) return console::ErrDiskWrite;
    close(fd_);
    fd_ = -1;
    return 0;
  }

  // After a failed write whose old bytes are back: the journal goes.
  void Retired() {
    Retire(fd_, name_, fileFd_);
    close(fd_);
    fd_ = -1;
  }

 private:
  int Abandon(bool unnamed, int code) {
    if (!unnamed) unlink(name_.c_str());
    close(fd_);
    fd_ = -1;
    return code;
  }
  // A journal linked under its name, before the file is touched.
  int Drop(int code) {
    int cause = LastCause;
    unlink(name_.c_str());
    FlushDirectory(dir_);
    close(fd_);
    fd_ = -1;
    LastCause = cause;
    return code;
  }
  int fd_ = -1;
  int fileFd_ = -1;
  std::string name_, dir_;
};

}  // namespace

namespace detail {

// Writes the bytes at offset through a journal that saves the old bytes of
// the range they overwrite; the file is then cut to newLength. On a failure
// the old bytes are put back at once.
int ChangeThroughJournal(int fd, const std::string& path, off_t oldLength, off_t offset,
                         std::string_view bytes, off_t newLength) {
  LastState = WriteState::Old;
  if (std::max(oldLength, newLength) > JournalFileMax ||
      offset + static_cast<off_t>(bytes.size()) > JournalFileMax)
    return ErrNoJournal;
  struct stat st;
  if (fstat(fd, &st) != 0) return WriteFailure(errno);
  // The old bytes that the write covers, and those that cutting the file
  // to a shorter length takes away.
  off_t savedEnd = newLength < oldLength
                       ? oldLength
                       : std::min<off_t>(oldLength, offset + static_cast<off_t>(bytes.size()));
  std::string saved;
  if (savedEnd > offset) {
    saved.resize(static_cast<std::size_t>(savedEnd - offset));
    if (ReadFullAt(fd, saved.data(), saved.size(), offset) != static_cast<ssize_t>(saved.size())) {
      LastCause = errno ? errno : EIO;
      return console::ErrDiskWrite;
    }
  }
  JournalEntry e;
  e.dev = static_cast<std::uint64_t>(st.st_dev);
  e.ino = static_cast<std::uint64_t>(st.st_ino);
  e.oldLength = oldLength;
  e.newLength = newLength;
  // With nothing saved the range is empty, at the old end.
  e.savedAt = saved.empty() ? std::min(offset, oldLength) : offset;
  e.saved = saved;
  e.freshAt = offset;
  e.fresh = bytes;
  Journal journal;
  if (int code = journal.Begin(fd, path, e); code != 0) return code;
  bool ok = WriteFullAt(fd, bytes.data(), bytes.size(), offset);
  ok = ok && ftruncate(fd, newLength) == 0;
  ok = ok && fsync(fd) == 0;
  if (!ok) {
    int err = errno;
    // Should this fail too, the journal stays for the next open.
    if (!PlayBack(fd, e)) {
      LastState = WriteState::Unknown;
      return WriteFailure(err);
    }
    journal.Retired();
    LastState = WriteState::Old;
    return WriteFailure(err);
  }
  return journal.Commit(e);
}

}  // namespace detail

int WriteThroughJournal(int fd, const std::string& path, off_t oldLength, off_t offset,
                        std::string_view bytes) {
  off_t newLength = std::max<off_t>(oldLength, offset + static_cast<off_t>(bytes.size()));
  std::string end;
  if (!FollowLinks(path, end)) return console::ErrAccessDenied;
  return ChangeThroughJournal(fd, end, oldLength, offset, bytes, newLength);
}

}  // namespace storage
