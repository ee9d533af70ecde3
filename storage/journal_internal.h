// The rollback journal's names, bytes and checks, and the mark on its file,
// shared by the journal's recovery and commit (journal.cpp).
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/files_internal.h"

namespace storage::detail::journal {

// The journal of the file at path (links followed), beside it.
std::string JournalName(const std::string& path);
// A journal set aside: BASE.~sxt-journal-perime-XXXXXXXX (made for another
// file, or for an earlier state of this one) or -endommage- (it does not
// check out).
std::string AsideName(const std::string& path, std::string_view kind);

// The journal's bytes: "SXTJRNL2", then little-endian 64-bit numbers: the
// device and inode of the file it was made for, the file's old and new
// lengths, the offset and length of the saved old bytes, the offset and
// length of the new bytes, the checksums (FNV-1a) of the old bytes and of
// the new ones; then the old bytes, the new bytes, and last a checksum of
// everything before it. A journal that does not check out is damaged. Its
// commit overwrites the first eight bytes with "SXTJDONE": a journal that
// says so belongs to a change that is complete.
inline constexpr std::string_view JournalMagic = "SXTJRNL2";
inline constexpr std::string_view DoneMagic = "SXTJDONE";
inline constexpr std::size_t HeadNumbers = 10;
inline constexpr std::size_t HeadSize = JournalMagic.size() + 8 * HeadNumbers;
inline constexpr off_t JournalMax = HeadSize + 2 * JournalFileMax + 8;

struct JournalEntry {
  std::uint64_t dev = 0, ino = 0;
  off_t oldLength = 0, newLength = 0;
  off_t savedAt = 0, freshAt = 0;
  std::string_view saved, fresh;
};

std::string JournalBytes(const JournalEntry& e);

enum class Parsed { Valid, Done, Damaged };

Parsed ParseJournal(std::string_view j, JournalEntry& e);

// Whether the open file can be the one the journal was made for, left by a
// kill or a crash at any moment of the change: its length between the old
// and the new, and each byte of the changed range the old one or the new one
// (or zero, past the old end). A file changed since by other means (copied
// over, edited) is not.
bool FitsJournal(int fd, const struct stat& st, const JournalEntry& e);

// The open file fd, for writing: fd itself, or the same file opened again
// through /proc/self/fd (the open file, not its path, which another program
// may have pointed elsewhere since), for Release to close. -1 when this user
// may not write it.
int WritableFd(int fd);
void Release(int w, int fd);

// Whether this user may change the file's attributes (its mark).
bool MayMark(int fd);

// The mark on a file changed in place: "DEVICE INODE PATH", the journal's
// identity and its absolute name. The identity, not the name, tells which
// journal it is.
struct Mark {
  bool present = false;
  std::uint64_t dev = 0, ino = 0;
  std::string path;
  std::string value;
  bool Names(const struct stat& st) const {
    return present && dev == static_cast<std::uint64_t>(st.st_dev) &&
           ino == static_cast<std::uint64_t>(st.st_ino);
  }
};

std::string MarkValue(const struct stat& journal, const std::string& absoluteName);
Mark MarkOf(int fd);
bool RemoveMark(int fd);
// The journal's name as the mark gives it: its directory made absolute.
std::string AbsoluteName(const std::string& journal);

}  // namespace storage::detail::journal
