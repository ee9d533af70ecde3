// The parameter memory: the real text form, the token reader, the default
// file, reading over defaults, round trip, and saving that never leaves a
// broken file.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "startup/startup.h"
#include "support/scratch_dir.h"
#include "support/scripted_fixture.h"

namespace {

namespace fs = std::filesystem;
using sxt_test::ExitCodeOf;
using sxt_test::Printable;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

using sxt_test::EntriesOf;

TEST(RealText17, TwelveDigitsRoundedIntoEleven) {
  struct Row {
    double x;
    const char* text;
  };
  const Row rows[] = {
      {0.0, " 0.0000000000E+00"},
      {-0.0, " 0.0000000000E+00"},
      {2.5, " 2.5000000000E+00"},
      {14.5, " 1.4500000000E+01"},
      {-0.75, "-7.5000000000E-01"},
      {9.99999999999, " 1.0000000000E+01"},  // carry out of the first digit
      {-9.99999999999, "-1.0000000000E+01"},
      {0.0999999999999, " 1.0000000000E-01"},  // the carry moves the exponent up to -1
      {123456.789012345, " 1.2345678901E+05"},
      {14.504305555555556, " 1.4504305556E+01"},
      // Exactly 1.00000000004999978...: the twelfth digit is 4. A text rounded
      // first to 16 digits would read ...50 and round the wrong way.
      {1.0000000000499998, " 1.0000000000E+00"},
      {1.00000000005, " 1.0000000001E+00"},
      {std::ldexp(1.0, -128), " 2.9387358771E-39"},
      {-std::ldexp(1.0, -128), "-2.9387358771E-39"},
      {std::ldexp(2.0 - std::ldexp(1.0, -39), 126), " 1.7014118346E+38"},
      {-std::ldexp(2.0 - std::ldexp(1.0, -39), 126), "-1.7014118346E+38"},
  };
  for (const Row& row : rows) EXPECT_EQ(formats::RealText17(row.x), row.text) << row.x;
}

class TokenReaderTest : public sxt_test::ScriptedTest {};

TEST_F(TokenReaderTest, ReadsEveryNumberForm) {
  struct Read {
    char kind;  // 'I' integer, 'R' real
    double value;
  };
  struct Row {
    std::string bytes;
    std::vector<Read> reads;
    bool atEndAfter;
  };
  const Row rows[] = {
      {"  +17\r\n-5\t$1F $ffffffff -$10 $7FFFFFFF",
       {{'I', 17}, {'I', -5}, {'I', 31}, {'I', -1}, {'I', -16}, {'I', 2147483647}},
       true},
      {"2147483647 -2147483647 +0", {{'I', 2147483647}, {'I', -2147483647}, {'I', 0}}, true},
      {"2.5 -0.75 1E3 +1.5e-2 7 1.0E38 1E-63 -0.0 12e+2",
       {{'R', 2.5},
        {'R', -0.75},
        {'R', 1000},
        {'R', 0.015},
        {'R', 7},
        {'R', 1e38},
        {'R', 0},
        {'R', 0},
        {'R', 1200}},
       true},
      {"1.7014118346E38 1E-45", {{'R', 1.7014118346e38}, {'R', 0}}, true},
      // Byte 26 ends the file, wherever it stands; nothing after it is read.
      {"5\x1a 6", {{'I', 5}, {'I', 0}}, true},
      {"\x1a"
       "5",
       {{'I', 0}},
       true},
      // Separators alone read as 0; blanks before the end are not the end.
      {"   ", {}, false},
      {"  \r\n", {{'I', 0}}, true},
      // An integer keeps 32 bytes of its token, a real 64: what follows is dropped.
      {std::string(31, '0') + "7Q 9", {{'I', 7}, {'I', 9}}, true},
      {"1." + std::string(62, '0') + "X", {{'R', 1}}, true},
  };
  for (const Row& row : rows) {
    formats::TokenReader reader(row.bytes);
    for (std::size_t i = 0; i < row.reads.size(); ++i) {
      const Read& r = row.reads[i];
      double got = 0;
      int error = -1;
      int code = ExitCodeOf([&] {
        if (r.kind == 'I') {
          const console::Result<std::int32_t> n = reader.ReadInteger();
          error = n.Code();
          if (n) got = *n;
        } else {
          const console::Result<double> x = reader.ReadReal();
          error = x.Code();
          if (x) got = *x;
        }
      });
      ASSERT_EQ(code, -1) << Printable(row.bytes) << " read " << i;
      ASSERT_EQ(error, 0) << Printable(row.bytes) << " read " << i;
      if (r.value == 0)
        EXPECT_EQ(got, 0) << Printable(row.bytes) << " read " << i;
      else
        EXPECT_NEAR(got / r.value, 1.0, 1e-11) << Printable(row.bytes) << " read " << i;
    }
    EXPECT_EQ(reader.AtEnd().Value(), row.atEndAfter) << Printable(row.bytes);
  }
}

// An invalid token is the reader's failure, 106; the run goes on. LoadParams
// ends it (ParamFileTest.InvalidNumberInTheFileEnds106).
TEST_F(TokenReaderTest, InvalidTokensFailWith106) {
  struct Row {
    char kind;
    const char* bytes;
  };
  const Row rows[] = {
      {'I', "FIN***"},      {'I', "12a"},
      {'I', "2.5"},         {'I', "2147483648"},
      {'I', "-2147483648"}, {'I', "$100000000"},
      {'I', "$"},           {'I', "-"},
      {'I', "+$g1"},        {'I', "1-"},
      {'R', "2,5"},         {'R', "1E64"},
      {'R', "1e-64"},       {'R', "1."},
      {'R', ".5"},          {'R', "1E"},
      {'R', "1E+"},         {'R', "2E38"},
      {'R', "1.5.2"},       {'R', "$10"},
      {'R', "--1"},         {'R', "1.7014118347E38"},
      {'R', "1E63"},
  };
  for (const Row& row : rows) {
    formats::TokenReader reader(row.bytes);
    int error = 0;
    int code = ExitCodeOf(
        [&] { error = row.kind == 'I' ? reader.ReadInteger().Code() : reader.ReadReal().Code(); });
    EXPECT_EQ(code, -1) << row.kind << " " << row.bytes;
    EXPECT_EQ(error, 106) << row.kind << " " << row.bytes;
  }
}

// A scripted machine and a fresh directory holding MemoryPath.
class ParamFileTest : public sxt_test::ScriptedTest {
 protected:
  ParamFileTest() {
    startup::MemoryPath = (dir / "MEMOIRE.SXT").string();
    startup::Interrupted = false;
    startup::ParamIOResult = 0;
    machine.SetDate({2000, 1, 1});
    machine.SetClockMs(((14 * 60 + 30) * 60 + 15) * 1000 + 500);
  }
  fs::path File() const { return dir / "MEMOIRE.SXT"; }
  // Reads the file over the defaults; the run's exit code, or -1.
  int Load(bool& mustSave) {
    startup::SetDefaultParams();
    return ExitCodeOf([&] { startup::LoadParams(mustSave); });
  }
  sxt_test::ScratchDir dir{sxt_test::ScratchDir::Stay};
};

const std::string Zero = " 0.0000000000E+00\r\n";

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST_F(ParamFileTest, DefaultFileIsByteExact) {
  startup::SetDefaultParams();
  startup::SaveParams();
  EXPECT_EQ(startup::ParamIOResult, 0);
  EXPECT_FALSE(startup::Interrupted);
  // 1 January 2000 is day 730563; 14:30:15.50 is 14.50430555... hours.
  std::string want = "0\r\n0\r\n0\r\n23\r\n31\r\n48\r\n" + Repeat(Zero, 2) +
                     " 2.5000000000E+00\r\n" + Repeat(Zero, 12) + " 1.4504305556E+01\r\n" +
                     Repeat(Zero, 3) + Repeat("730563\r\n", 3) + "0\r\n730563\r\n60\r\n" + Zero +
                     "FIN***\r\n";
  EXPECT_EQ(Printable(ReadFile(File())), Printable(want));
  EXPECT_EQ(EntriesOf(dir), std::vector<std::string>{"MEMOIRE.SXT"});
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(fs::status(File()).permissions() & fs::perms::all,
            static_cast<fs::perms>(0666 & ~mask));
}

TEST_F(ParamFileTest, WrittenFileReadsBackTheSame) {
  formats::ParamRecord& p = startup::ParamMemory;
  startup::SetDefaultParams();
  p.StoredFlag2 = true;
  p.NormalAttr = 112;
  p.TitleAttr = 0;
  p.FocusAttr = 255;
  p.StoredReal1 = -1234.56789012;
  p.StoredReal7 = 1e-30;
  p.StoredReal19 = 1.7e38;
  p.StoredReal20 = 0.1;
  p.StoredInt2 = -2147483647;
  p.StoredInt4 = 42;
  p.CurrentStarNo = 200;
  std::string written = formats::ParamFileText(p);
  startup::SaveParams();
  EXPECT_EQ(Printable(ReadFile(File())), Printable(written));

  bool mustSave = true;
  ASSERT_EQ(Load(mustSave), -1);
  EXPECT_FALSE(mustSave);
  EXPECT_EQ(Printable(formats::ParamFileText(p)), Printable(written));
}

TEST_F(ParamFileTest, ReadsOverTheDefaults) {
  // Values, one per line, for lines 1 to 32.
  std::vector<std::string> full = {"2", "256", "1", "300", "79", "3"};
  for (int i = 1; i <= 19; ++i) full.push_back(std::to_string(i) + ".5");
  for (const char* s : {"-5", "$10", "$FFFFFFFF", "+7", "0", "61", "-2.5E-3"}) full.push_back(s);
  std::string fullText;
  for (const auto& v : full) fullText += v + "\r\n";
  std::string fullNoBreak = fullText.substr(0, fullText.size() - 2);
  std::string oneLine;
  for (const auto& v : full) oneLine += v + " \t ";

  struct Row {
    const char* name;
    std::string bytes;
    bool mustSave;
    std::string expectHead;  // lines 1 to 6 as ParamFileText writes them after the load
  };
  const Row rows[] = {
      {"empty", "", true, "0 0 0 23 31 48"},
      {"flag 2 true, flag 256 false, colour 300 is 44", "2\r\n256\r\n0\r\n300\r\n", true,
       "1 0 0 44 0 48"},
      {"ends right after a value", "1\r\n0\r\n1\r\n45", true, "1 0 1 45 31 48"},
      {"stops after a line break: the next field reads 0", "1\r\n0\r\n1\r\n", true,
       "1 0 1 0 31 48"},
      {"Ctrl-Z ends the file", "1\r\n0\x1a\r\n1\r\n", true, "1 0 0 23 31 48"},
      {"all 32 and a final line break", fullText, false, "1 0 1 44 79 3"},
      {"all 32 without the final line break", fullNoBreak, true, "1 0 1 44 79 3"},
      {"all 32 and FIN***", fullText + "FIN***\r\n", false, "1 0 1 44 79 3"},
      {"all 32 on one line, FIN*** and garbage after", oneLine + "FIN*** x,y\r\n", false,
       "1 0 1 44 79 3"},
      // The file is read in blocks of 64 KiB: tokens across their boundaries.
      {"all 32 after 65531 blanks, the second across a block boundary",
       std::string(65531, ' ') + fullText, false, "1 0 1 44 79 3"},
      {"all 32 apart by runs of 70000 NUL bytes",
       [&] {
         std::string bytes;
         for (const auto& v : full) bytes += v + std::string(70000, '\0');
         return bytes;
       }(),
       false, "1 0 1 44 79 3"},
  };
  for (const Row& row : rows) {
    WriteFile(File(), row.bytes);
    bool mustSave = !row.mustSave;
    ASSERT_EQ(Load(mustSave), -1) << row.name;
    EXPECT_EQ(mustSave, row.mustSave) << row.name;
    std::string text = formats::ParamFileText(startup::ParamMemory);
    std::string head;
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
      std::size_t end = text.find("\r\n", at);
      head += (i ? " " : "") + text.substr(at, end - at);
      at = end + 2;
    }
    EXPECT_EQ(head, row.expectHead) << row.name;
    if (row.bytes.size() > 100) {
      const formats::ParamRecord& p = startup::ParamMemory;
      EXPECT_EQ(p.StoredReal1, 1.5) << row.name;
      EXPECT_EQ(p.StoredReal19, 19.5) << row.name;
      EXPECT_EQ(p.StoredInt1, -5) << row.name;
      EXPECT_EQ(p.StoredInt2, 16) << row.name;
      EXPECT_EQ(p.StoredInt3, -1) << row.name;
      EXPECT_EQ(p.StoredInt4, 7) << row.name;
      EXPECT_EQ(p.StoredInt5, 0) << row.name;
      EXPECT_EQ(p.CurrentStarNo, 61) << row.name;
      EXPECT_NEAR(p.StoredReal20 / -2.5e-3, 1.0, 1e-11) << row.name;
    } else {
      EXPECT_EQ(startup::ParamMemory.StoredReal3, 2.5) << row.name;
      EXPECT_EQ(startup::ParamMemory.StoredInt1, 730563) << row.name;
      EXPECT_EQ(startup::ParamMemory.CurrentStarNo, 60) << row.name;
    }
  }
}

// Bytes this process has read so far, as the kernel counts them.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

TEST_F(ParamFileTest, ReadsNoFurtherThanTheValues) {
  std::string text = formats::ParamFileText(startup::ParamMemory);
  // 8 MiB after FIN***: none of it is needed.
  WriteFile(File(), text + std::string(8 << 20, 'x'));
  bool mustSave = true;
  long long before = BytesRead();
  ASSERT_GE(before, 0);
  ASSERT_EQ(Load(mustSave), -1);
  long long read = BytesRead() - before;
  EXPECT_FALSE(mustSave);
  // One block of 64 KiB, and what else the run reads on the way.
  EXPECT_LE(read, 68 * 1024) << read << " bytes read";
  EXPECT_GT(read, static_cast<long long>(text.size()) / 2);
}

TEST_F(ParamFileTest, InvalidNumberInTheFileEnds106) {
  const char* rows[] = {
      "0\r\n0\r\n0\r\n23\r\n31\r\n48\r\nFIN***\r\n",  // the end line where a real is due
      "0\r\n0\r\n0\r\n23x\r\n",
      "0\r\n0\r\n0\r\n23\r\n31\r\n48\r\n2,5\r\n",
  };
  for (const char* bytes : rows) {
    WriteFile(File(), bytes);
    console::ClrScr();
    bool mustSave = false;
    EXPECT_EQ(Load(mustSave), 106) << Printable(bytes);
    EXPECT_TRUE(machine.RowText(1).starts_with("Runtime error 106 at ")) << Printable(bytes);
  }
}

TEST_F(ParamFileTest, UnreadableFileEndsWithItsErrorNumber) {
  fs::create_directory(File());  // a directory where the file should be
  bool mustSave = false;
  EXPECT_EQ(Load(mustSave), 5);
}

TEST_F(ParamFileTest, CreationFailureSetsTheResultAndWritesNothing) {
  startup::MemoryPath = (dir / "missing" / "MEMOIRE.SXT").string();
  startup::SetDefaultParams();
  startup::SaveParams();
  EXPECT_EQ(startup::ParamIOResult, 3);
  EXPECT_TRUE(startup::Interrupted);
  EXPECT_TRUE(EntriesOf(dir).empty());
}

TEST_F(ParamFileTest, AccessDeniedKeepsTheOldFile) {
  WriteFile(File(), "old\r\n");
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(File(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // In a child that is no longer root, so that the permission bits count.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(99);
    startup::SetDefaultParams();
    startup::SaveParams();
    _exit(startup::Interrupted ? startup::ParamIOResult : 98);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_EQ(ReadFile(File()), "old\r\n");
  EXPECT_EQ(EntriesOf(dir), std::vector<std::string>{"MEMOIRE.SXT"});
}

TEST_F(ParamFileTest, WriteFailureKeepsTheOldFileAndEnds101) {
  WriteFile(File(), "old\r\n");
  // Files may grow to 64 bytes only: the write of the new content fails.
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 64;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  startup::SetDefaultParams();
  int code = ExitCodeOf([] { startup::SaveParams(); });
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(code, 101);
  EXPECT_EQ(ReadFile(File()), "old\r\n");
  EXPECT_EQ(EntriesOf(dir), std::vector<std::string>{"MEMOIRE.SXT"});
}

}  // namespace
