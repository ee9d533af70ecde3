#include "console/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A directory with Data/Stars.SXT, memoire.sxt, café.txt (UTF-8 on disk),
// and both.txt beside BOTH.TXT.
class Files : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sxt-files.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directory(root_ + "/Data");
    for (const char* name :
         {"/Data/Stars.SXT", "/memoire.sxt", "/café.txt", "/both.txt", "/BOTH.TXT"})
      std::ofstream(root_ + name) << "x";
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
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
      // An exact name wins over one that differs in case.
      {"/both.txt", "/both.txt"},
      {"/BOTH.TXT", "/BOTH.TXT"},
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

}  // namespace
