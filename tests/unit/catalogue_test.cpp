// The star catalogue on real files in a scratch directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "storage/files.h"
#include "support/exit_code.h"
#include "support/scratch_dir.h"
#include "support/scripted.h"
#include "support/star_records.h"

namespace {

namespace fs = std::filesystem;
using sxt_test::BufferBytes;
using sxt_test::Bytes;
using sxt_test::ExitCodeOf;
using sxt_test::PatternRecord;
using sxt_test::SetBuffer;

class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Install(machine);
    SetBuffer(Bytes(41, 0));
  }
  void TearDown() override { formats::CloseStarCatalogue(); }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  // STARS.SXT with records 0 .. count-1 and `extra` bytes more.
  std::string MakeCatalogue(int count, int extra = 0) {
    Bytes all;
    for (int k = 0; k < count; ++k) {
      Bytes r = PatternRecord(k);
      all.insert(all.end(), r.begin(), r.end());
    }
    all.insert(all.end(), static_cast<std::size_t>(extra), 0x55);
    std::ofstream(Path("STARS.SXT"), std::ios::binary)
        .write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size()));
    return Path("STARS.SXT");
  }

  Bytes FileBytes() const {
    std::ifstream in(Path("STARS.SXT"), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  sxt_test::ScriptedPlatform machine;
  sxt_test::ScratchDir dir{sxt_test::ScratchDir::Stay};
};

TEST_F(Catalogue, ListingReadsEveryRecordInOrder) {
  formats::OpenStarCatalogue(MakeCatalogue(61));
  int k = 0;
  while (!formats::AtEnd()) {
    formats::ReadNextStarRecord();
    ASSERT_EQ(BufferBytes(), PatternRecord(k)) << "record " << k;
    ++k;
  }
  EXPECT_EQ(k, 61);
}

TEST_F(Catalogue, ReadByNumberStopsAtTheEnd) {
  formats::OpenStarCatalogue(MakeCatalogue(61));
  ASSERT_TRUE(formats::ReadStarRecord(60));
  EXPECT_EQ(BufferBytes(), PatternRecord(60));
  EXPECT_TRUE(formats::AtEnd());
  EXPECT_FALSE(formats::ReadStarRecord(61));
  EXPECT_FALSE(formats::ReadStarRecord(32767));
  EXPECT_EQ(BufferBytes(), PatternRecord(60)) << "a refused read changed the buffer";
  ASSERT_TRUE(formats::ReadStarRecord(0));
  EXPECT_EQ(BufferBytes(), PatternRecord(0));
}

TEST_F(Catalogue, NegativeNumbersTouchNothing) {
  formats::OpenStarCatalogue(MakeCatalogue(3));
  ASSERT_TRUE(formats::ReadStarRecord(1));
  Bytes before = FileBytes();
  EXPECT_FALSE(formats::ReadStarRecord(-1));
  EXPECT_EQ(BufferBytes(), PatternRecord(1));
  formats::WriteStarRecord(-1);
  formats::WriteStarRecord(-32768);
  EXPECT_EQ(FileBytes(), before);
  formats::ReadNextStarRecord();  // the position is still after record 1
  EXPECT_EQ(BufferBytes(), PatternRecord(2));
}

TEST_F(Catalogue, EmptyFile) {
  formats::OpenStarCatalogue(MakeCatalogue(0));
  EXPECT_TRUE(formats::AtEnd());
  EXPECT_FALSE(formats::ReadStarRecord(0));
  EXPECT_EQ(BufferBytes(), Bytes(41, 0));
}

TEST_F(Catalogue, RecordCutShortEndsTheRunWhenItIsRead) {
  formats::OpenStarCatalogue(MakeCatalogue(2, 18));  // 100 bytes
  formats::ReadNextStarRecord();
  formats::ReadNextStarRecord();
  EXPECT_EQ(BufferBytes(), PatternRecord(1));
  EXPECT_FALSE(formats::AtEnd());
  EXPECT_EQ(ExitCodeOf(formats::ReadNextStarRecord), 100);
  EXPECT_NE(machine.RowText(1).find("Runtime error 100 at "), std::string::npos);

  EXPECT_TRUE(formats::ReadStarRecord(1));
  EXPECT_EQ(ExitCodeOf([] { formats::ReadStarRecord(2); }), 100);
}

TEST_F(Catalogue, WritesReplaceAppendAndFillGapsWithZeros) {
  formats::OpenStarCatalogue(MakeCatalogue(61));
  while (!formats::AtEnd()) formats::ReadNextStarRecord();  // the read-ahead holds the file

  // A name shorter than the bytes behind it: those bytes go to the file too.
  Bytes edited = PatternRecord(100);
  edited[0] = 3;
  SetBuffer(edited);
  formats::WriteStarRecord(5);
  SetBuffer(Bytes(41, 0));
  ASSERT_TRUE(formats::ReadStarRecord(5));
  EXPECT_EQ(BufferBytes(), edited);

  SetBuffer(PatternRecord(200));
  formats::WriteStarRecord(61);
  EXPECT_TRUE(formats::AtEnd());
  SetBuffer(PatternRecord(201));
  formats::WriteStarRecord(64);
  EXPECT_TRUE(formats::AtEnd());

  Bytes file = FileBytes();
  ASSERT_EQ(file.size(), 65u * 41);
  auto record = [&](int k) { return Bytes(file.begin() + 41 * k, file.begin() + 41 * (k + 1)); };
  EXPECT_EQ(record(4), PatternRecord(4));
  EXPECT_EQ(record(5), edited);
  EXPECT_EQ(record(61), PatternRecord(200));
  for (int k = 62; k <= 63; ++k) EXPECT_EQ(record(k), Bytes(41, 0)) << "gap record " << k;
  EXPECT_EQ(record(64), PatternRecord(201));

  ASSERT_TRUE(formats::ReadStarRecord(62));
  EXPECT_EQ(BufferBytes(), Bytes(41, 0));
  ASSERT_TRUE(formats::ReadStarRecord(64));
  EXPECT_EQ(BufferBytes(), PatternRecord(201));
}

TEST_F(Catalogue, NamesMatchWithoutRegardToCase) {
  MakeCatalogue(2);
  formats::OpenStarCatalogue(Path("stars.SXT"));
  ASSERT_TRUE(formats::ReadStarRecord(1));
  EXPECT_EQ(BufferBytes(), PatternRecord(1));
}

TEST_F(Catalogue, OpenFailures) {
  fs::create_directory(dir / "SUB");
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {Path("NONE.SXT"), 2},
      {Path("NODIR\\STARS.SXT"), 3},
      {Path("SUB"), 5},  // a directory cannot be opened for writing, not even by root
      // Only a stored file is a catalogue: not a device, nor a view of the
      // kernel's state that says it is a regular file.
      {"/dev/full", 5},
      {"/dev/zero", 5},
      {"/proc/cpuinfo", 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExitCodeOf([&] { formats::OpenStarCatalogue(c.path); }), c.code) << c.path;
}

TEST_F(Catalogue, FailedWriteEndsTheRunAndLeavesNoPartRecord) {
  // A file size limit 20 bytes past the end: the append is cut short.
  formats::OpenStarCatalogue(MakeCatalogue(3));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 3 * 41 + 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  SetBuffer(PatternRecord(9));
  int code = ExitCodeOf([] { formats::WriteStarRecord(3); });
  int farCode = ExitCodeOf([] { formats::WriteStarRecord(100); });
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(code, 101);
  EXPECT_EQ(farCode, 101);
  EXPECT_EQ(fs::file_size(Path("STARS.SXT")), 3u * 41);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A write goes only to the file that still has the name it was opened by:
// once another program has put a new file in its place, the write is the
// disk-write error, and neither file changes.
TEST_F(Catalogue, WriteRefusedOnceTheFileIsReplaced) {
  std::string path = MakeCatalogue(3);
  formats::OpenStarCatalogue(path);
  fs::rename(path, Path("OLD.SXT"));
  std::ofstream(path, std::ios::binary) << std::string(3 * 41, 'n');
  SetBuffer(PatternRecord(9));
  EXPECT_EQ(ExitCodeOf([] { formats::WriteStarRecord(1); }), 101);
  EXPECT_EQ(Slurp(path), std::string(3 * 41, 'n'));
  ASSERT_TRUE(formats::ReadStarRecord(1));
  EXPECT_EQ(BufferBytes(), PatternRecord(1));
}

// An editing run holds the catalogue's shared lock: a program that would
// rewrite the whole file cannot have it, another editor can.
TEST_F(Catalogue, EditingHoldsASharedLock) {
  std::string path = MakeCatalogue(3);
  formats::OpenStarCatalogue(path);
  storage::FileLock other;
  EXPECT_EQ(other.Acquire(path, true, false), storage::ErrFileInUse);
  EXPECT_EQ(other.Acquire(path, false, false), 0);
  other.Release();
  formats::CloseStarCatalogue();
  EXPECT_EQ(other.Acquire(path, true, false), 0);
}

}  // namespace
