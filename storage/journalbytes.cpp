// The rollback journal's names, its bytes written and checked, whether a
// file fits a journal, and the mark that tells the file's other names of it.
#include <fcntl.h>
#include <sys/random.h>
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

#include "storage/files_internal.h"
#include "storage/journal_internal.h"

namespace storage::detail::journal {

namespace {

constexpr std::string_view JournalTail = ".~sxt-journal";

// Shifting the value, not copying its memory, makes the layout independent of the host's byte
// order: 0x0102 is written as 02 01 and six zero bytes.
void PutNumber(std::string& out, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// The caller must make sure that eight bytes exist from at on, since the view's index is not
// checked. Without the unsigned cast, a byte such as 0xFF could be sign-extended and overwrite the
// higher bytes already read.
std::uint64_t GetNumber(std::string_view in, std::size_t at) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(in[at + k]);
  return v;
}

std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

bool OpenForWriting(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

}  // namespace

std::string JournalName(const std::string& path) { return BesideName(path, JournalTail); }

std::string AsideName(const std::string& path, std::string_view kind) {
  unsigned char random[4] = {};
  // GRND_NONBLOCK keeps recovery from waiting for the system's random pool; when it yields
  // nothing, the digits come from the process number.
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u;
    for (unsigned char& r : random) r = static_cast<unsigned char>(seed >>= 5);
  }
  static constexpr char Hex[] = "0123456789abcdef";
  std::string tail = std::string(JournalTail) + "-" + std::string(kind) + "-";
  for (unsigned char r : random) {
    tail += Hex[r >> 4];
    tail += Hex[r & 15];
  }
  return BesideName(path, tail);
}

std::string JournalBytes(const JournalEntry& e) {
  std::string j(JournalMagic);
  // ParseJournal reads these numbers back by position (n[5] and n[7] are the two lengths, n[8] and
  // n[9] the checksums), so the order must change in both places or in neither.
  for (std::uint64_t v :
       {e.dev, e.ino, static_cast<std::uint64_t>(e.oldLength),
        static_cast<std::uint64_t>(e.newLength), static_cast<std::uint64_t>(e.savedAt),
        static_cast<std::uint64_t>(e.saved.size()), static_cast<std::uint64_t>(e.freshAt),
        static_cast<std::uint64_t>(e.fresh.size()), Checksum(e.saved), Checksum(e.fresh)})
    PutNumber(j, v);
  j += e.saved;
  j += e.fresh;
  // The checksum is computed before PutNumber appends to j, so it covers the magic, the numbers
  // and both byte ranges, but not itself.
  PutNumber(j, Checksum(j));
  return j;
}

// On Valid, e.saved and e.fresh are views into j, so j's storage must outlive e. On Damaged, e may
// be partly filled and must not be used.
Parsed ParseJournal(std::string_view j, JournalEntry& e) {
  // Tested before any checksum: the commit overwrites only the magic, so the final checksum no
  // longer matches in a finished journal.
  if (j.size() >= DoneMagic.size() && j.substr(0, DoneMagic.size()) == DoneMagic)
    return Parsed::Done;
  if (j.size() < HeadSize + 8 || j.substr(0, JournalMagic.size()) != JournalMagic)
    return Parsed::Damaged;
  std::uint64_t n[HeadNumbers];
  for (std::size_t k = 0; k < HeadNumbers; ++k) n[k] = GetNumber(j, JournalMagic.size() + 8 * k);
  const std::uint64_t savedLength = n[5], freshLength = n[7];
  // Each length is bounded before the two are added, so the sum cannot wrap. With 10 old and 30
  // new bytes, the journal must be 88 + 40 + 8 = 136 bytes long.
  if (savedLength > static_cast<std::uint64_t>(JournalFileMax) ||
      freshLength > static_cast<std::uint64_t>(JournalFileMax) ||
      savedLength + freshLength != j.size() - HeadSize - 8)
    return Parsed::Damaged;
  if (GetNumber(j, j.size() - 8) != Checksum(j.substr(0, j.size() - 8))) return Parsed::Damaged;
  constexpr std::uint64_t Max = static_cast<std::uint64_t>(JournalFileMax);
  // The saved bytes must lie inside the old length, or playing them back would write past the end
  // that the file is then cut to.
  if (n[2] > Max || n[3] > Max || n[4] > Max || n[6] > Max || n[4] + savedLength > n[2] ||
      n[6] + freshLength > Max)
    return Parsed::Damaged;
  e.dev = n[0];
  e.ino = n[1];
  e.oldLength = static_cast<off_t>(n[2]);
  e.newLength = static_cast<off_t>(n[3]);
  e.savedAt = static_cast<off_t>(n[4]);
  e.freshAt = static_cast<off_t>(n[6]);
  e.saved = j.substr(HeadSize, savedLength);
  e.fresh = j.substr(HeadSize + savedLength, freshLength);
  if (Checksum(e.saved) != n[8] || Checksum(e.fresh) != n[9]) return Parsed::Damaged;
  return Parsed::Valid;
}

bool FitsJournal(int fd, const struct stat& st, const JournalEntry& e) {
  const off_t savedEnd = e.savedAt + static_cast<off_t>(e.saved.size());
  const off_t freshEnd = e.freshAt + static_cast<off_t>(e.fresh.size());
  const off_t low = std::min(e.oldLength, e.newLength);
  // The new bytes are written before the file is cut to its new length, so a kill in between can
  // leave it reaching freshEnd.
  const off_t high = std::max({e.oldLength, e.newLength, freshEnd});
  if (st.st_size < low || st.st_size > high) return false;
  const off_t from = std::min(e.savedAt, e.freshAt);
  // Bytes past the present end cannot be compared; a file already cut to its new length is judged
  // on what remains.
  const off_t to = std::min<off_t>(st.st_size, std::max(savedEnd, freshEnd));
  if (to <= from) return true;
  std::string now(static_cast<std::size_t>(to - from), '\0');
  if (ReadFullAt(fd, now.data(), now.size(), from) != static_cast<ssize_t>(now.size()))
    return false;
  for (off_t p = from; p < to; ++p) {
    const char b = now[static_cast<std::size_t>(p - from)];
    const bool hasOld = p >= e.savedAt && p < savedEnd;
    const bool hasNew = p >= e.freshAt && p < freshEnd;
    // Take 20 bytes written at 120 into a file of 100: savedAt is 100, nothing is saved, and bytes
    // 100 to 119 must be zero, while later ones may be new or zero. The last case accepts old
    // bytes lying between the two ranges, which the change never touches.
    bool fits = (hasOld && b == e.saved[static_cast<std::size_t>(p - e.savedAt)]) ||
                (hasNew && b == e.fresh[static_cast<std::size_t>(p - e.freshAt)]) ||
                (p >= e.oldLength && b == 0) || (!hasOld && !hasNew && p < e.oldLength);
    if (!fits) return false;
  }
  return true;
}

int WritableFd(int fd) {
  if (OpenForWriting(fd)) return fd;
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  int w = open(self.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  struct stat a, b;
  if (w >= 0 && (fstat(w, &a) != 0 || fstat(fd, &b) != 0 || !SameFile(a, b))) {
    close(w);
    return -1;
  }
  return w;
}

void Release(int w, int fd) {
  if (w >= 0 && w != fd) close(w);
}

// Changing a user attribute takes write permission on the file, so being able to get a writable
// descriptor is the test.
bool MayMark(int fd) {
  int w = WritableFd(fd);
  Release(w, fd);
  return w >= 0;
}

std::string MarkValue(const struct stat& journal, const std::string& absoluteName) {
  return std::to_string(static_cast<std::uint64_t>(journal.st_dev)) + " " +
         std::to_string(static_cast<std::uint64_t>(journal.st_ino)) + " " + absoluteName;
}

Mark MarkOf(int fd) {
  Mark m;
  char value[PATH_MAX + 64];
  ssize_t n = fgetxattr(fd, MarkAttribute, value, sizeof value);
  // ERANGE means that a mark exists but is too long for the buffer. It is still reported as
  // present, without identity or path, as is a malformed one, so RecoverFile does not take the
  // file for unmarked.
  if (n < 0 && errno != ERANGE) return m;
  m.present = true;
  if (n <= 0) return m;
  m.value.assign(value, static_cast<std::size_t>(n));
  std::size_t a = m.value.find(' ');
  std::size_t b = a == std::string::npos ? a : m.value.find(' ', a + 1);
  if (b == std::string::npos) return m;
  m.dev = std::strtoull(m.value.substr(0, a).c_str(), nullptr, 10);
  m.ino = std::strtoull(m.value.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
  // Everything after the second space is the path, so a path that contains spaces comes back
  // whole.
  m.path = m.value.substr(b + 1);
  return m;
}

bool RemoveMark(int fd) {
  // The flush makes the removal durable before callers unlink the journal; otherwise a crash could
  // leave a mark naming a journal that is gone. A mark already absent counts as removed, which
  // lets an interrupted clean-up be repeated.
  if (fremovexattr(fd, MarkAttribute) == 0) return fsync(fd) == 0;
  return errno == ENODATA || errno == ENOTSUP;
}

// The journal's name as the mark gives it: its directory made absolute.
std::string AbsoluteName(const std::string& journal) {
  // Only the directory is resolved, because Begin asks for this name before the journal exists. An
  // empty result makes Begin give up with ErrNoJournal.
  char* dir = realpath(DirectoryOf(journal).c_str(), nullptr);
  if (!dir) return "";
  std::string name = InDirectory(dir, BaseName(journal));
  std::free(dir);
  return name;
}

}  // namespace storage::detail::journal
