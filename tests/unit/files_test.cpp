#include "console/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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
    EXPECT_EQ(console::ResolvePath(root_ + r.given), root_ + r.want) << r.given;
}

TEST_F(Files, ResolvePathRelativeToTheCurrentDirectory) {
  std::string cwd = fs::current_path();
  ASSERT_EQ(chdir(root_.c_str()), 0);
  std::string a = console::ResolvePath("DATA\\STARS.SXT");
  std::string b = console::ResolvePath("MEMOIRE.SXT");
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
    std::string path = console::ResolvePath(root_ + r.path);
    errno = 0;
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_LT(fd, 0) << r.path;
    EXPECT_EQ(console::OpenErrorCode(errno, path), r.want) << r.path << " errno " << errno;
  }
  EXPECT_EQ(console::OpenErrorCode(EACCES, root_ + "/memoire.sxt"), 5);
  EXPECT_EQ(console::OpenErrorCode(EROFS, root_ + "/memoire.sxt"), 5);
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

  ASSERT_EQ(console::ReplaceWholeFile(root_ + "/link.sxt", "new bytes"), 0);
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
  ASSERT_EQ(console::ReplaceWholeFile(second, "shorter"), 0);
  EXPECT_EQ(Stat(second).st_ino, inode);
  EXPECT_EQ(Slurp(shared), "shorter");
  EXPECT_EQ(Stat(shared).st_nlink, 2u);
  EXPECT_EQ(Stat(shared).st_mode & 07777, 0640u);
  EXPECT_EQ(EntriesOf(root_ + "/Data"), (std::vector<std::string>{"Stars.SXT", "shared.sxt"}));
}

// A dangling link: its target is created, the link stays.
TEST_F(Files, ReplaceThroughADanglingLinkCreatesItsTarget) {
  fs::create_symlink("Data/made.sxt", root_ + "/dangling.sxt");
  ASSERT_EQ(console::ReplaceWholeFile(root_ + "/dangling.sxt", "made"), 0);
  EXPECT_TRUE(fs::is_symlink(root_ + "/dangling.sxt"));
  EXPECT_EQ(Slurp(root_ + "/Data/made.sxt"), "made");
  // A link into a missing directory: path not found, nothing made.
  fs::create_symlink("NoDir/x.sxt", root_ + "/nowhere.sxt");
  EXPECT_EQ(console::ReplaceWholeFile(root_ + "/nowhere.sxt", "x"), console::ErrPathNotFound);
}

// Leftovers of an earlier save that a kill cut short go; names that only
// look alike stay.
TEST_F(Files, ReplaceRemovesOurOwnLeftovers) {
  const std::string dir = root_ + "/Data";
  for (const char* name : {"Stars.SXT.tmp-a1B2c3", "Stars.SXT.tmp-ZZZZZZ", "Stars.SXT.tmp-abc",
                           "Stars.SXT.tmp-abcdefg", "Stars.SXT.tmp-ab_cde", "Other.SXT.tmp-a1B2c3",
                           "stars.sxt.tmp-a1B2c3"})
    std::ofstream(dir + "/" + name) << "x";
  ASSERT_EQ(console::ReplaceWholeFile(dir + "/Stars.SXT", "new"), 0);
  EXPECT_EQ(EntriesOf(dir),
            (std::vector<std::string>{"Other.SXT.tmp-a1B2c3", "Stars.SXT", "Stars.SXT.tmp-ab_cde",
                                      "Stars.SXT.tmp-abc", "Stars.SXT.tmp-abcdefg",
                                      "stars.sxt.tmp-a1B2c3"}));
  EXPECT_EQ(Slurp(dir + "/Stars.SXT"), "new");
}

// The file read block by block gives its bytes, and no further than asked.
TEST_F(Files, BlockReaderReadsNoFurtherThanAsked) {
  const std::string path = root_ + "/big.sxt";
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 200000; ++i) out << "0123456789";
  }
  console::BlockReader file(path);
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

}  // namespace
