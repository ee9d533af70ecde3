// Scenarios of the star catalogue editor: a fixture catalogue in a temporary
// directory, keys from a script, and the screen, the tones, the file bytes and
// the way the run ended checked afterwards.
#include "staredit/staredit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "support/scratch_dir.h"
#include "support/scripted.h"
#include "support/scripted_fixture.h"
#include "support/star_records.h"
#include "support/tones.h"
#include "terminal/keys.h"

namespace {

namespace fs = std::filesystem;
using namespace sxt_test::keys;
using sxt_test::Bytes;
using sxt_test::KeyList;
using sxt_test::Printable;
using sxt_test::StarRecordBytes;
using sxt_test::Typed;
constexpr int RecordSize = static_cast<int>(sxt_test::RecordSize);

// The scripted machine, keeping a copy of the screen as it stood at every key read.
class Recorder : public sxt_test::ScriptedPlatform {
 public:
  console::Key ReadKey() override {
    before.push_back(screen);
    return ScriptedPlatform::ReadKey();
  }
  std::vector<console::Screen> before;
};

// Record k of the fixtures: a 16-character name and numbers that 4 decimals
// hold exactly, so a record passed through with Enter alone comes back equal.
Bytes PlainRecord(int k) {
  std::string name = "Star " + std::to_string(k);
  name.resize(16, ' ');
  return StarRecordBytes(name, k + 0.5, 5 * k + 0.25, k / 16.0, -0.125);
}

// Ten records: plain ones, and three that show the listing's forms. Record 3
// is all zero with an empty name; record 4 has numbers that round to -0 and
// one wider than its field; record 5 has a six-character name with other
// bytes behind it, and numbers with more than 4 decimals.
Bytes TenRecords() {
  Bytes file;
  for (int k = 0; k < 10; ++k) {
    Bytes r = k == 3   ? Bytes(RecordSize, 0)
              : k == 4 ? StarRecordBytes("Neg", -0.00004, -123.4567, -45.5, 0.00006)
              : k == 5 ? StarRecordBytes("Altair", 12.345678, 300.00004, -0.00006, 45.123456,
                                         "-old-tail-")
                       : PlainRecord(k);
    file.insert(file.end(), r.begin(), r.end());
  }
  return file;
}

// Record 5 after a pass with Enter alone: the numbers rounded to 4 decimals,
// the name field untouched.
Bytes RoundedRecord5() {
  return StarRecordBytes("Altair", 12.3457, 300, -0.0001, 45.1235, "-old-tail-");
}

void Put(Bytes& file, int number, const Bytes& record) {
  std::size_t at = static_cast<std::size_t>(number) * RecordSize;
  if (file.size() < at + RecordSize) file.resize(at + RecordSize, 0);
  std::copy(record.begin(), record.end(), file.begin() + static_cast<long>(at));
}

Bytes Slice(const Bytes& file, int number) {
  auto at = file.begin() + number * RecordSize;
  return Bytes(at, at + RecordSize);
}

std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (unsigned char c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  return s;
}

// Where two files first differ, for assertion messages.
::testing::AssertionResult SameBytes(const Bytes& got, const Bytes& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  auto record = [&](const Bytes& f) {
    std::size_t start = i / RecordSize * RecordSize;
    if (start >= f.size()) return std::string("(none)");
    return Hex(Bytes(f.begin() + static_cast<long>(start),
                     f.begin() + static_cast<long>(std::min(f.size(), start + RecordSize))));
  };
  return ::testing::AssertionFailure()
         << "sizes " << got.size() << " and " << want.size() << ", first difference at byte " << i
         << " (record " << i / RecordSize << ")\n  got:  " << record(got)
         << "\n  want: " << record(want);
}

std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string Padded(std::string s) {
  s.resize(console::Cols, ' ');
  return s;
}

class StareditScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    formats::StarBuffer = formats::StarRecord{};
    console::Install(machine);
  }

  void TearDown() override { formats::CloseStarCatalogue(); }

  // The catalogue as the suite names it; the editor asks for "stars.SXT".
  fs::path Catalogue() const { return dir / "STARS.SXT"; }

  void WriteCatalogue(const Bytes& bytes) const {
    std::ofstream out(Catalogue(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  }

  Bytes ReadCatalogue() const {
    std::ifstream in(Catalogue(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  // Runs the editor on the keys; the exit code when the run ended, nothing
  // when Run returned.
  std::optional<int> RunWith(const KeyList& keys) {
    for (const auto& k : keys) machine.Press(k);
    try {
      staredit::Run();
    } catch (const sxt_test::ProgramExit& e) {
      return e.code;
    } catch (const sxt_test::ScriptExhausted&) {
      ADD_FAILURE() << "the editor asked for more keys than the script holds";
      return -1;
    }
    EXPECT_EQ(machine.KeysLeft(), 0u) << "keys left unread";
    return std::nullopt;
  }

  // The tone log as letters: "c" a key click, "B" an error beep, "?" other.
  std::string Tones() const {
    std::string s;
    for (const auto& t : machine.Tones())
      s += sxt_test::IsClick(t) ? 'c' : sxt_test::IsBeep(t) ? 'B' : '?';
    return s;
  }

  std::string Row(int row) const { return machine.RowText(row); }

  ::testing::AssertionResult AllInAttr(std::uint8_t attr) const {
    for (int r = 1; r <= console::Rows; ++r)
      for (int c = 1; c <= console::Cols; ++c)
        if (machine.screen.At(c, r).attr != attr)
          return ::testing::AssertionFailure()
                 << "cell (" << c << "," << r << ") in attr " << int(machine.screen.At(c, r).attr);
    return ::testing::AssertionSuccess();
  }

  sxt_test::ScratchDir dir;
  Recorder machine;
};

// The listing of the ten-record fixture, rows 1 to 10.
const char* const TenListing[] = {
    "0  Star 0          Dec=  0.5000  0.0000   SHA=  0.2500 -0.1250",
    "1  Star 1          Dec=  1.5000  0.0625   SHA=  5.2500 -0.1250",
    "2  Star 2          Dec=  2.5000  0.1250   SHA= 10.2500 -0.1250",
    "3  Dec=  0.0000  0.0000   SHA=  0.0000  0.0000",
    "4  NegDec= -0.0000-45.5000   SHA=-123.4567  0.0001",
    "5  AltairDec= 12.3457 -0.0001   SHA=300.0000 45.1235",
    "6  Star 6          Dec=  6.5000  0.3750   SHA= 30.2500 -0.1250",
    "7  Star 7          Dec=  7.5000  0.4375   SHA= 35.2500 -0.1250",
    "8  Star 8          Dec=  8.5000  0.5000   SHA= 40.2500 -0.1250",
    "9  Star 9          Dec=  9.5000  0.5625   SHA= 45.2500 -0.1250",
};

TEST_F(StareditScenario, EscAsFirstKeyShowsRecordZeroAndChangesNothing) {
  const Bytes file = TenRecords();
  WriteCatalogue(file);
  // Whatever stood on the screen before goes: the editor clears in attribute 7.
  machine.screen.SetAttr(0x1F);
  machine.screen.Write(std::string(200, 'x'));

  EXPECT_EQ(RunWith({Esc}), std::nullopt);

  for (int r = 1; r <= 10; ++r) EXPECT_EQ(Row(r), Padded(TenListing[r - 1])) << "row " << r;
  for (int r = 11; r <= 13; ++r) EXPECT_EQ(Row(r), Padded("")) << "row " << r;
  EXPECT_EQ(Row(14), Padded(" 0"));
  EXPECT_EQ(Row(15), Padded("0  Star 0          Dec=  0.5000  0.0000    SHA=  0.2500 -0.1250"));
  // The edit line: the number and all the spacing, no field.
  EXPECT_EQ(Row(16), Padded("0" + std::string(20, ' ')));
  for (int r = 17; r <= 25; ++r) EXPECT_EQ(Row(r), Padded("")) << "row " << r;
  EXPECT_TRUE(AllInAttr(7));
  EXPECT_EQ(machine.screen.Col(), 22);
  EXPECT_EQ(machine.screen.Row(), 16);

  EXPECT_EQ(Tones(), "c");
  EXPECT_TRUE(SameBytes(ReadCatalogue(), file));
}

TEST_F(StareditScenario, WorkedExampleMakesDec1OfRecord12Negative) {
  Bytes file;
  for (int k = 0; k < 61; ++k) {
    Bytes r = PlainRecord(k);
    if (k == 12) r = StarRecordBytes("Star 12         ", 16.5, 60.25, 0.75, -0.125);
    file.insert(file.end(), r.begin(), r.end());
  }
  WriteCatalogue(file);

  EXPECT_EQ(RunWith({Ch('1'), Ch('2'), Enter, Ch('-'), Enter, Enter, Enter, Enter, Esc}),
            std::nullopt);

  // Only Dec1 of record 12 changed: -16.5 as a six-byte real.
  Bytes want = file;
  const Bytes minus16_5 = {0x85, 0x00, 0x00, 0x00, 0x00, 0x84};
  std::copy(minus16_5.begin(), minus16_5.end(), want.begin() + 12 * RecordSize + 17);
  EXPECT_TRUE(SameBytes(ReadCatalogue(), want));
  EXPECT_EQ(Tones(), "ccccccc");

  // While Dec1 waited for its first key: the field in reverse colours with the
  // cursor on its sign, the name already back in normal colours.
  ASSERT_GE(machine.before.size(), 4u);
  const console::Screen& atDec1 = machine.before[3];
  const int editRow = atDec1.Row();
  EXPECT_EQ(atDec1.Col(), 25);
  for (int c = 1; c <= 32; ++c) {
    const console::Cell& cell = atDec1.At(c, editRow);
    EXPECT_EQ(cell.attr, c >= 25 ? 112 : 7) << "column " << c;
  }
  EXPECT_EQ(std::string(atDec1.RowText(editRow).substr(0, 32)), "12  Star 12             +16.5000");

  // The end of the listing stays above the editing area, which scrolled up.
  EXPECT_EQ(Trimmed(Row(15)), "60  Star 60         Dec= 60.5000  3.7500   SHA=300.2500 -0.1250");
  for (int r = 16; r <= 18; ++r) EXPECT_EQ(Trimmed(Row(r)), "") << "row " << r;
  EXPECT_EQ(Trimmed(Row(19)), "12");
  EXPECT_EQ(Trimmed(Row(20)), "12  Star 12         Dec= 16.5000  0.7500    SHA= 60.2500 -0.1250");
  EXPECT_EQ(Trimmed(Row(21)),
            "12  Star 12             -16.5000     +0.7500      60.2500      -0.1250");
  EXPECT_EQ(Trimmed(Row(22)), "");
  EXPECT_EQ(Trimmed(Row(23)), "13");
  EXPECT_EQ(Trimmed(Row(24)), "13  Star 13         Dec= 13.5000  0.8125    SHA= 65.2500 -0.1250");
  EXPECT_EQ(Row(25), Padded("13" + std::string(20, ' ')));
  EXPECT_TRUE(AllInAttr(7));
}

// A long paste into the record-number field, as the terminal sends it (the
// bytes through the key decoder), then Esc twice. The paste fills that field
// and stops there: nothing moves on to the other fields, no record is
// written, one beep for all that did not fit, and the Esc after it is the
// next key read.
TEST_F(StareditScenario, PasteStaysInTheRecordNumberField) {
  Bytes file;
  for (int k = 0; k < 61; ++k) {
    Bytes r = PlainRecord(k);
    file.insert(file.end(), r.begin(), r.end());
  }
  for (char pasted : {'a', '7'}) {
    SCOPED_TRACE(std::string("pasted ") + pasted);
    WriteCatalogue(file);
    machine.ClearTones();
    machine.before.clear();
    terminal::KeyDecoder decoder;
    decoder.Feed("\x1b[200~" + std::string(10000, pasted) + "\r\n\t\x1b[201~", 0);
    KeyList keys;
    while (auto k = decoder.Next(0)) keys.push_back(*k);
    keys.push_back(Esc);
    keys.push_back(Esc);
    const std::int64_t start = machine.ClockMs();

    EXPECT_EQ(RunWith(keys), std::nullopt);

    EXPECT_TRUE(SameBytes(ReadCatalogue(), file));
    EXPECT_EQ(Tones(), "Bc");
    EXPECT_LE(machine.ClockMs() - start, 300);
    // At the first Esc: the field holds two pasted characters, the cursor on the second.
    const console::Screen& atEsc = machine.before[machine.before.size() - 2];
    EXPECT_EQ(std::string(atEsc.RowText(atEsc.Row()).substr(0, 2)), std::string(2, pasted));
    EXPECT_EQ(atEsc.Col(), 2);
    formats::CloseStarCatalogue();
  }
}

// One pass over the ten-record fixture, then Esc in the next record-number field.
struct PassCase {
  const char* what;
  KeyList keys;
  std::string tones;
  // The file as it must be afterwards, from the fixture.
  Bytes (*expect)(Bytes);
  // Rows 15 to 20: the pass's display and edit lines, the next number field
  // and the next display line (trailing blanks dropped).
  std::vector<std::string> rows;
};

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.what; }

std::string EditLine9(const std::string& number) {
  return number + "  Star 9               +9.5000     +0.5625      45.2500      -0.1250";
}
std::string Display9(const std::string& number) {
  return number + "  Star 9          Dec=  9.5000  0.5625    SHA= 45.2500 -0.1250";
}

class StareditPass : public StareditScenario, public ::testing::WithParamInterface<PassCase> {};

TEST_P(StareditPass, WritesWhatThePassLeaves) {
  const PassCase& c = GetParam();
  const Bytes file = TenRecords();
  WriteCatalogue(file);

  EXPECT_EQ(RunWith(c.keys), std::nullopt);

  EXPECT_TRUE(SameBytes(ReadCatalogue(), c.expect(file)));
  EXPECT_EQ(Tones(), c.tones);
  for (std::size_t i = 0; i < c.rows.size(); ++i)
    EXPECT_EQ(Trimmed(Row(15 + static_cast<int>(i))), c.rows[i]) << "row " << 15 + i;
  EXPECT_TRUE(AllInAttr(7));
}

const std::string Rec5Display = "5  AltairDec= 12.3457 -0.0001    SHA=300.0000 45.1235";
const std::string Rec5Edited = "5  Altair    +12.3457     -0.0001     300.0000     +45.1235";
const std::string Rec6Display = "6  Star 6          Dec=  6.5000  0.3750    SHA= 30.2500 -0.1250";

INSTANTIATE_TEST_SUITE_P(
    Cases, StareditPass,
    ::testing::Values(
        PassCase{"enter through rewrites rounded, size kept",
                 Typed(" 5", {Enter, Enter, Enter, Enter, Enter, Esc}),
                 "ccccccc",
                 [](Bytes f) {
                   Put(f, 5, RoundedRecord5());
                   return f;
                 },
                 {Rec5Display, Rec5Edited, "", " 6", Rec6Display}},
        PassCase{"other exit keys move on to the next field",
                 Typed(" 5", {Tab, Up, ShiftTab, PgDn, Home, Esc}),
                 "ccccccc",
                 [](Bytes f) {
                   Put(f, 5, RoundedRecord5());
                   return f;
                 },
                 {Rec5Display, Rec5Edited}},
        PassCase{"name typed over keeps the bytes after it",
                 Typed(" 5Deneb", {Del, Enter, Enter, Enter, Enter, Enter, Esc}),
                 "ccccccc",
                 [](Bytes f) {
                   Put(f, 5,
                       StarRecordBytes("Deneb ", 12.3457, 300, -0.0001, 45.1235, "-old-tail-"));
                   return f;
                 },
                 {Rec5Display, "5  Deneb     +12.3457     -0.0001     300.0000     +45.1235"}},
        PassCase{"esc in Sha2 after Dec1 changed writes nothing",
                 Typed(" 5", {Enter, Ch('-'), Enter, Enter, Enter, Esc}),
                 "cccccc",
                 [](Bytes f) { return f; },
                 {Rec5Display, "5  Altair    -12.3457     -0.0001     300.0000     +45.1235"}},
        PassCase{"number at the count appends the last record handled",
                 Typed("10", {Enter, Enter, Enter, Enter, Enter, Esc}),
                 "cBccccccB",
                 [](Bytes f) {
                   Put(f, 10, Slice(f, 9));
                   return f;
                 },
                 {Display9("10"), EditLine9("10"), "", "11", Display9("11")}},
        PassCase{"number past the end leaves a gap of zero records",
                 Typed("13", {Enter, Enter, Enter, Enter, Enter, Esc}),
                 "cBccccccB",
                 [](Bytes f) {
                   Put(f, 13, Slice(f, 9));
                   return f;
                 },
                 {Display9("13"), EditLine9("13"), "", "14", Display9("14")}},
        PassCase{"negative number is refused and nothing written",
                 Typed("-3", {Enter, Enter, Enter, Enter, Enter, Esc}),
                 "cBccccccB",
                 [](Bytes f) { return f; },
                 {Display9("-3"), EditLine9("-3"), "", "-2", Display9("-2")}}),
    [](const ::testing::TestParamInfo<PassCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(StareditScenario, EmptyCatalogueListsNothingAndTakesARecord) {
  WriteCatalogue({});

  // 0 is past the end: a beep, and the zero buffer is shown. The empty name
  // field takes one key (Del: the name becomes one blank); then the record is
  // written as record 0. The next pass proposes 1, again past the end.
  EXPECT_EQ(RunWith({Enter, Del, Enter, Enter, Enter, Enter, Esc}), std::nullopt);

  for (int r = 1; r <= 3; ++r) EXPECT_EQ(Trimmed(Row(r)), "") << "row " << r;
  EXPECT_EQ(Trimmed(Row(4)), " 0");
  EXPECT_EQ(Trimmed(Row(5)), "0  Dec=  0.0000  0.0000    SHA=  0.0000  0.0000");
  EXPECT_EQ(Trimmed(Row(6)), "0        +0.0000     +0.0000       0.0000      +0.0000");
  EXPECT_EQ(Trimmed(Row(8)), " 1");
  EXPECT_EQ(Trimmed(Row(9)), "1   Dec=  0.0000  0.0000    SHA=  0.0000  0.0000");
  EXPECT_EQ(Tones(), "cBccccccB");

  Bytes want(RecordSize, 0);
  want[0] = 1;
  want[1] = ' ';
  EXPECT_TRUE(SameBytes(ReadCatalogue(), want));
}

TEST_F(StareditScenario, RecordCutShortEndsTheListingWithError100) {
  Bytes file = TenRecords();
  file.resize(100);  // two records and 18 bytes
  WriteCatalogue(file);

  EXPECT_EQ(RunWith({}), 100);

  EXPECT_EQ(Trimmed(Row(1)), TenListing[0]);
  EXPECT_EQ(Trimmed(Row(2)), TenListing[1]);
  const std::string row3 = Trimmed(Row(3));
  EXPECT_TRUE(
      std::regex_match(row3, std::regex(R"(2  Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.)")))
      << Printable(row3);
  EXPECT_EQ(Tones(), "");
  EXPECT_TRUE(SameBytes(ReadCatalogue(), file));
}

// A stored number that its field cannot show (2^31 or more) ends the run
// with error 207 where the field begins, before it is drawn; nothing is written.
TEST_F(StareditScenario, StoredNumberBeyondItsFieldEndsWithError207) {
  const Bytes file = StarRecordBytes("Far away        ", 3e9, 10, 0, 0);
  WriteCatalogue(file);

  EXPECT_EQ(RunWith({Enter, Enter}), 207);

  const std::string row7 = Trimmed(Row(7));
  EXPECT_TRUE(std::regex_match(
      row7, std::regex(R"(0  Far away {12}Runtime error 207 at [0-9A-F]{4}:[0-9A-F]{4}\.)")))
      << Printable(row7);
  EXPECT_EQ(Tones(), "cc");
  EXPECT_TRUE(SameBytes(ReadCatalogue(), file));
}

// A catalogue longer than the record-number field reaches is listed with
// the true numbers of its records, not numbers wrapped at 32,767.
TEST_F(StareditScenario, ListingBeyond32767ShowsTheTrueNumbers) {
  Bytes file;
  const Bytes record = PlainRecord(1);
  for (int k = 0; k < 32770; ++k) file.insert(file.end(), record.begin(), record.end());
  WriteCatalogue(file);

  EXPECT_EQ(RunWith({Esc}), std::nullopt);

  std::vector<std::string> numbers;
  for (int r = 1; r <= 25; ++r) {
    std::string row = Trimmed(Row(r));
    if (row.find("Star 1") != std::string::npos) numbers.push_back(row.substr(0, row.find(' ')));
  }
  const std::vector<std::string> end = {"32767", "32768", "32769"};
  EXPECT_NE(std::search(numbers.begin(), numbers.end(), end.begin(), end.end()), numbers.end())
      << "the listing's last numbers: " << ::testing::PrintToString(numbers);
}

TEST_F(StareditScenario, MissingCatalogueEndsWithError2) {
  machine.screen.Write("old text");

  EXPECT_EQ(RunWith({}), 2);

  const std::string row1 = Trimmed(Row(1));
  EXPECT_TRUE(
      std::regex_match(row1, std::regex(R"(Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.)")))
      << Printable(row1);
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(Trimmed(Row(r)), "") << "row " << r;
  EXPECT_FALSE(fs::exists(Catalogue()));
}

}  // namespace
