#include "storage/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A directory with Data/Stars.SXT, memoire.sxt, café.txt (UTF-8 on disk),
// both.txt beside BOTH.TXT, a file DATA beside the directory Data, and a
// directory STARS.SXT beside a file stars.sxt.
class Files : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root_ + "/Data");
    fs::create_directory(root_ + "/STARS.SXT");
    for (const char* name : {"/Data/Stars.SXT", "/memoire.sxt", "/café.txt", "/both.txt",
                             "/BOTH.TXT", "/DATA", "/stars.sxt"})
      std::ofstream(root_ + name) << "x";
  }
  sxt_test::ScratchDir dir_{sxt_test::ScratchDir::Stay};
  std::string root_ = dir_.Path().string();
};

TEST_F(Files, ResolvePathMatchesEachComponentWithoutCase) {
  struct Row {
    std::string given;  // after the root
    std::string want;
  };
  const Row rows[] = {
      {"/DATA/STARS.SXT", "/Data/Stars.SXT"},
      {"\\data\\stars.sxt", "/Data/Stars.SXT"},
      {"/Data\\sTaRs.sXt", "/Data/Stars.SXT"},
      {"/MEMOIRE.SXT", "/memoire.sxt"},
      {"/caf\x82.TXT", "/café.txt"},
      // Among names that differ only in case, the first in byte order,
      // whatever the spelling asked for.
      {"/both.txt", "/BOTH.TXT"},
      {"/Both.Txt", "/BOTH.TXT"},
      // A directory never stands for a file, nor a file for a directory.
      {"/STARS.SXT", "/stars.sxt"},
      {"/Stars.sxt", "/stars.sxt"},
      {"/DATA/Stars.SXT", "/Data/Stars.SXT"},
      // What matches nothing is kept as written, the rest still resolved.
      {"/DATA/NEW.SXT", "/Data/NEW.SXT"},
      {"/NoDir/Stars.SXT", "/NoDir/Stars.SXT"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(storage::ResolvePath(root_ + r.given), root_ + r.want) << r.given;
}

TEST_F(Files, ResolvePathRelativeToTheCurrentDirectory) {
  std::string cwd = fs::current_path();
  ASSERT_EQ(chdir(root_.c_str()), 0);
  std::string a = storage::ResolvePath("DATA\\STARS.SXT");
  std::string b = storage::ResolvePath("MEMOIRE.SXT");
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  EXPECT_EQ(a, "Data/Stars.SXT");
  EXPECT_EQ(b, "memoire.sxt");
}

TEST_F(Files, OpenErrorCodeOfARealFailedOpen) {
  struct Row {
    std::string path;  // after the root
    int want;
  };
  const Row rows[] = {
      {"/Data/missing.sxt", 2},
      {"/missing.sxt", 2},
      {"/NoDir/Stars.SXT", 3},
      {"/memoire.sxt/x", 3},  // a file where a directory should be
  };
  for (const Row& r : rows) {
    std::string path = storage::ResolvePath(root_ + r.path);
    errno = 0;
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_LT(fd, 0) << r.path;
    EXPECT_EQ(storage::OpenErrorCode(errno, path), r.want) << r.path << " errno " << errno;
  }
  EXPECT_EQ(storage::OpenErrorCode(EACCES, root_ + "/memoire.sxt"), 5);
  EXPECT_EQ(storage::OpenErrorCode(EROFS, root_ + "/memoire.sxt"), 5);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

using sxt_test::EntriesOf;

// The replacement keeps what the path is: a link stays a link to a file that
// now holds the new bytes, the file keeps its owner, group and mode, a file
// with other names stays the same file under all of them.
TEST_F(Files, ReplaceKeepsLinksOwnerAndMode) {
  const std::string shared = root_ + "/Data/shared.sxt";
  std::ofstream(shared) << "old";
  ASSERT_EQ(chmod(shared.c_str(), 0640), 0);
  // As root the new file would be root's: the old one belongs to someone else.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(shared.c_str(), 1234, 5678), 0);
  }
  fs::create_symlink("Data/shared.sxt", root_ + "/link.sxt");

  ASSERT_EQ(storage::ReplaceWholeFile(root_ + "/link.sxt", "new bytes"), 0);
  EXPECT_TRUE(fs::is_symlink(root_ + "/link.sxt"));
  EXPECT_EQ(fs::read_symlink(root_ + "/link.sxt"), "Data/shared.sxt");
  EXPECT_EQ(Slurp(shared), "new bytes");
  struct stat st = Stat(shared);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }

  // Two names of one file: rewritten in place, both names see the new bytes.
  const std::string second = root_ + "/second.sxt";
  ASSERT_EQ(link(shared.c_str(), second.c_str()), 0);
  ino_t inode = Stat(shared).st_ino;
  ASSERT_EQ(storage::ReplaceWholeFile(second, "shorter"), 0);
  EXPECT_EQ(Stat(second).st_ino, inode);
  EXPECT_EQ(Slurp(shared), "shorter");
  EXPECT_EQ(Stat(shared).st_nlink, 2u);
  EXPECT_EQ(Stat(shared).st_mode & 07777, 0640u);
  EXPECT_EQ(EntriesOf(root_ + "/Data"), (std::vector<std::string>{"Stars.SXT", "shared.sxt"}));
}

// A dangling link: its target is created, the link stays.
TEST_F(Files, ReplaceThroughADanglingLinkCreatesItsTarget) {
  fs::create_symlink("Data/made.sxt", root_ + "/dangling.sxt");
  ASSERT_EQ(storage::ReplaceWholeFile(root_ + "/dangling.sxt", "made"), 0);
  EXPECT_TRUE(fs::is_symlink(root_ + "/dangling.sxt"));
  EXPECT_EQ(Slurp(root_ + "/Data/made.sxt"), "made");
  // A link into a missing directory: path not found, nothing made.
  fs::create_symlink("NoDir/x.sxt", root_ + "/nowhere.sxt");
  EXPECT_EQ(storage::ReplaceWholeFile(root_ + "/nowhere.sxt", "x"), console::ErrPathNotFound);
}

// Leftovers that a kill left go, at the next save and at a mere read: only
// names of the layer's own form, and only those whose lock no live process
// holds. A user's files named like a temporary stay.
TEST_F(Files, OnlyUnlockedLeftoversOfOurOwnFormAreRemoved) {
  const std::string dir = root_ + "/Data";
  const std::string ours = "Stars.SXT.~sxt-0123456789abcdef.tmp";
  const std::string live = "Stars.SXT.~sxt-fedcba9876543210.tmp";
  const std::vector<std::string> users = {"Stars.SXT.tmp-a1B2c3",
                                          "Stars.SXT.tmp-backup",
                                          "Stars.SXT.~sxt-0123456789ABCDEF.tmp",
                                          "Stars.SXT.~sxt-0123456789abcde.tmp",
                                          "Other.SXT.~sxt-0123456789abcdef.tmp",
                                          "stars.sxt.~sxt-0123456789abcdef.tmp"};
  auto plant = [&] {
    for (const std::string& name : users) std::ofstream(dir + "/" + name) << "x";
    std::ofstream(dir + "/" + ours) << "x";
  };
  plant();
  std::ofstream(dir + "/" + live) << "x";
  // A save in progress holds its temporary's lock.
  int held = open((dir + "/" + live).c_str(), O_RDWR);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &fl), 0);

  std::vector<std::string> want = users;
  want.push_back("Stars.SXT");
  want.push_back(live);
  std::sort(want.begin(), want.end());
  std::string bytes;
  ASSERT_EQ(storage::ReadWholeFile(dir + "/Stars.SXT", bytes), 0);
  EXPECT_EQ(bytes, "x");
  EXPECT_EQ(EntriesOf(dir), want);
  plant();
  ASSERT_EQ(storage::ReplaceWholeFile(dir + "/Stars.SXT", "new"), 0);
  EXPECT_EQ(EntriesOf(dir), want);
  EXPECT_EQ(Slurp(dir + "/Stars.SXT"), "new");
  close(held);
}

// Locks: a writer's exclusive lock keeps out every other lock, shared ones
// only the exclusive; a replacement cannot have a file that another holds,
// and the lock given to it moves to the new file.
TEST_F(Files, LocksKeepOutOtherWriters) {
  const std::string path = root_ + "/memoire.sxt";
  storage::FileLock a, b;
  ASSERT_EQ(a.Acquire(path, false, false), 0);
  EXPECT_EQ(b.Acquire(path, false, false), 0);
  EXPECT_EQ(b.Acquire(path, true, false), storage::ErrFileInUse);
  EXPECT_EQ(storage::ReplaceWholeFile(path, "new"), storage::ErrFileInUse);
  EXPECT_EQ(Slurp(path), "x");
  a.Release();
  ASSERT_EQ(a.Acquire(path, true, false), 0);
  storage::ReplaceOptions options;
  options.lock = &a;
  ASSERT_EQ(storage::ReplaceWholeFile(path, "new", options), 0);
  EXPECT_EQ(Slurp(path), "new");
  // The lock now holds the file that has the name.
  EXPECT_EQ(b.Acquire(path, false, false), storage::ErrFileInUse);
  struct stat held, named;
  ASSERT_EQ(fstat(a.Fd(), &held), 0);
  ASSERT_EQ(stat(path.c_str(), &named), 0);
  EXPECT_EQ(held.st_ino, named.st_ino);
  // A missing file made under an empty lock is held from its making.
  storage::FileLock c;
  options.lock = &c;
  ASSERT_EQ(storage::ReplaceWholeFile(root_ + "/made.sxt", "m", options), 0);
  EXPECT_TRUE(c.Held());
  EXPECT_EQ(b.Acquire(root_ + "/made.sxt", false, false), storage::ErrFileInUse);
}

// Only a missing file is missing; what cannot be looked at, or is not a
// stored file, is neither read nor replaced, and nothing is made in its place.
TEST_F(Files, WhatIsNotAStoredFileIsNotAccessible) {
  fs::create_symlink("loop.sxt", root_ + "/loop.sxt");
  fs::create_symlink("/dev/zero", root_ + "/zero.sxt");
  fs::create_symlink("/proc/cpuinfo", root_ + "/cpuinfo.sxt");
  struct Row {
    std::string name;
    storage::FileKind kind;
  } rows[] = {{"/loop.sxt", storage::FileKind::NotAccessible},
              {"/zero.sxt", storage::FileKind::Other},
              {"/cpuinfo.sxt", storage::FileKind::Regular},
              {"/Data", storage::FileKind::Other},
              {"/none.sxt", storage::FileKind::Missing},
              {"/memoire.sxt", storage::FileKind::Regular}};
  for (const Row& r : rows) {
    std::string path = root_ + r.name;
    EXPECT_EQ(storage::KindOfFile(path), r.kind) << r.name;
    if (r.name == "/none.sxt" || r.name == "/memoire.sxt") continue;
    std::string bytes;
    EXPECT_EQ(storage::ReadWholeFile(path, bytes), console::ErrAccessDenied) << r.name;
    EXPECT_EQ(storage::ReplaceWholeFile(path, "new"), console::ErrAccessDenied) << r.name;
  }
  EXPECT_TRUE(fs::is_symlink(root_ + "/loop.sxt"));
}

// A dangling link named like the file, beside the real one, is passed over
// as a directory is.
TEST_F(Files, ResolvePathSkipsADanglingLinkBesideAFile) {
  fs::create_directory(root_ + "/d");
  std::ofstream(root_ + "/d/stars.sxt") << "x";
  fs::create_symlink("gone.sxt", root_ + "/d/STARS.SXT");
  EXPECT_EQ(storage::ResolvePath(root_ + "/d/STARS.SXT"), root_ + "/d/stars.sxt");
  // Alone, it is what the name leads to: a file is made through it.
  fs::create_symlink("made.sxt", root_ + "/d/NEW.SXT");
  EXPECT_EQ(storage::ResolvePath(root_ + "/d/new.sxt"), root_ + "/d/NEW.SXT");
}

// Extended attributes (an ACL among them) go with the file to its new copy.
TEST_F(Files, ReplaceKeepsExtendedAttributes) {
  const std::string path = root_ + "/memoire.sxt";
  const char value[] = "kept";
  if (setxattr(path.c_str(), "user.sxt.test", value, 4, 0) != 0)
    GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
  ino_t before = Stat(path).st_ino;
  ASSERT_EQ(storage::ReplaceWholeFile(path, "new"), 0);
  EXPECT_NE(Stat(path).st_ino, before);
  char got[16] = {};
  EXPECT_EQ(getxattr(path.c_str(), "user.sxt.test", got, sizeof got), 4);
  EXPECT_STREQ(got, "kept");
}

// The file read block by block gives its bytes, and no further than asked.
TEST_F(Files, BlockReaderReadsNoFurtherThanAsked) {
  const std::string path = root_ + "/big.sxt";
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 200000; ++i) out << "0123456789";
  }
  storage::BlockReader file(path);
  ASSERT_EQ(file.Status(), 0);
  std::string_view first = file.Next();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.substr(0, 12), "012345678901");
  EXPECT_EQ(file.Consumed(), static_cast<off_t>(first.size()));
  EXPECT_LT(file.Consumed(), 2000000);
  std::string rest(first);
  for (std::string_view b; !(b = file.Next()).empty();) rest += b;
  EXPECT_EQ(rest.size(), 2000000u);
  EXPECT_EQ(rest, Slurp(path));
}

class FileExists : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir / "Sub");
    std::ofstream(dir / "Stars.SXT") << "x";
    std::ofstream(dir / ".hidden") << "x";
    std::ofstream(dir / "Sub" / "READONLY.TXT") << "x";
    chmod((dir / "Sub" / "READONLY.TXT").c_str(), 0444);
    std::ofstream(dir / "\xC3\xA9t\xC3\xA9.txt") << "x";  // "été" on disk, in UTF-8
  }
  sxt_test::ScratchDir dir;
};

TEST_F(FileExists, Names) {
  struct Case {
    std::string name;
    bool exists;
  } cases[] = {
      {"Stars.SXT", true},
      {"STARS.SXT", true},
      {"Sub", true},
      {"sub\\readonly.txt", true},
      {"SUB/READONLY.TXT", true},
      {".hidden", true},
      {"\x82t\x82.TXT", true},  // CP850 name of a UTF-8 entry
      {dir.Path().string() + "/stars.sxt", true},
      {"*.sxt", true},
      {"ST?RS.*", true},
      {"S*", true},
      {"Sub*", true},
      {"Sub\\*", true},
      {"sub\\*.TXT", true},
      {"?t?.txt", true},  // "?" is one character, also a non-ASCII one
      {"*.XYZ", false},
      {"STAR??.SXT", false},
      {"MISSING.SXT", false},
      {"NODIR\\STARS.SXT", false},
      {"NODIR\\*", false},
      {"Stars.SXT\\x", false},
      {"Sub\\", false},
      {"", false},
      {std::string("Stars.SXT\0x", 11), false},
  };
  for (const Case& c : cases) EXPECT_EQ(storage::FileExists(c.name), c.exists) << c.name;
}

TEST_F(FileExists, WildcardInAnEmptyDirectoryFindsNothing) {
  fs::create_directory(dir / "Empty");
  EXPECT_FALSE(storage::FileExists("Empty\\*"));
  EXPECT_FALSE(storage::FileExists("Empty/?"));
}

}  // namespace
