// The catalogue as CSV: export, import, and the two together.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "starcsv/csv.h"

namespace {

using namespace std::literals;
using formats::Real6;
using formats::StarRecord;
using starcsv::CsvError;
using starcsv::ExportCsv;
using starcsv::ImportCsv;

std::string Hex(const StarRecord& r) {
  std::string s;
  char b[4];
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r);
  for (std::size_t i = 0; i < sizeof r; ++i) {
    std::snprintf(b, sizeof b, "%02x", bytes[i]);
    s += b;
    if (i == 16 || i == 22 || i == 28 || i == 34) s += ' ';
  }
  return s;
}

// The records' bytes, one record a line, for comparisons that show where they differ.
std::string Dump(const std::vector<StarRecord>& records) {
  std::string s;
  for (const StarRecord& r : records) s += Hex(r) + "\n";
  return s;
}

// 17 name bytes as stored (length byte first), then the four numbers.
StarRecord Make(std::string_view name17, double dec1, double sha1, double dec2, double sha2) {
  StarRecord r{};
  std::memcpy(r.Name, name17.data(), std::min<std::size_t>(name17.size(), sizeof r.Name));
  r.Dec1 = formats::DoubleToReal6(dec1).Value();
  r.Sha1 = formats::DoubleToReal6(sha1).Value();
  r.Dec2 = formats::DoubleToReal6(dec2).Value();
  r.Sha2 = formats::DoubleToReal6(sha2).Value();
  return r;
}

std::vector<StarRecord> Imported(std::string_view csv) {
  auto records = ImportCsv(csv);
  EXPECT_TRUE(records) << records.Error().message << "\nin:\n" << csv;
  return records ? *records : std::vector<StarRecord>{};
}

// ---------------------------------------------------------------------------
// Export followed by import gives every byte back, whatever the records hold.

std::vector<StarRecord> OddRecords() {
  std::vector<StarRecord> odd = {
      Make("\x10Sirius          "sv, -16.7161, 258.6349, -0.0013, -0.0073),
      // a short name with bytes after it
      Make("\x04VegaXYZ\x01\x02\xff\x80\x00\x00\x00\x00\x00"sv, 38.78, 80.7, 0, 0),
      // a length byte above 16
      Make("\xc8"
           "ABCDEFGHIJKLMNOP"sv,
           1, 2, 3, 4),
      Make("\xff"
           "ABCDEFGHIJKLMNOP"sv,
           -1, -2, -3, -4),
      // control bytes, quotes, commas and line ends in the name
      Make("\x10\x00\x01\r\n\x1b[2J\"a,b\"\x7f\x14\x15\x0a\x0d"sv, 0, 0, 0, 0),
      Make("\x05\"\",\r\n"sv, 0, 0, 0, 0),
      // the letters the code page shares with other glyphs, and the soft hyphen
      Make("\x06\xf4\xf5\xf0\xff\x2d\x20"sv, 0, 0, 0, 0),
      // the extremes of the six-byte real
      Make("\x01X"sv, (2 - 0x1p-39) * 0x1p126, -(2 - 0x1p-39) * 0x1p126, 0x1p-128, -0x1p-128),
      Make("\x01Y"sv, 1 + 0x1p-39, 1 - 0x1p-40, 1.0 / 3, 123456789012.0), StarRecord{},  // all zero
  };
  // zero exponents with junk fraction bytes, with and without the sign bit
  StarRecord junk = Make("\x04Junk"sv, 0, 0, 0, 0);
  junk.Dec1 = Real6{0x00, 0x12, 0x34, 0x56, 0x78, 0x9a};
  junk.Sha1 = Real6{0x00, 0xff, 0xff, 0xff, 0xff, 0xff};
  junk.Dec2 = Real6{0x00, 0x00, 0x00, 0x00, 0x00, 0x80};
  junk.Sha2 = Real6{0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
  odd.push_back(junk);
  // every byte in a name, 16 a record
  for (int first = 0; first < 256; first += 16) {
    std::string name(1, '\x10');
    for (int b = first; b < first + 16; ++b) name += static_cast<char>(b);
    odd.push_back(Make(name, first, -first, first / 7.0, -first / 3.0));
  }
  // and records of random bytes
  std::mt19937 random(12345);
  for (int i = 0; i < 2000; ++i) {
    StarRecord r;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&r);
    for (std::size_t k = 0; k < sizeof r; ++k) bytes[k] = static_cast<std::uint8_t>(random());
    odd.push_back(r);
  }
  return odd;
}

TEST(StarcatCsv, ExportThenImportGivesEveryByteBack) {
  const std::vector<StarRecord> records = OddRecords();
  const std::string csv = ExportCsv(records);
  std::vector<StarRecord> back = Imported(csv);
  ASSERT_EQ(back.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(Hex(back[i]), Hex(records[i])) << "record " << i;
  EXPECT_EQ(ExportCsv(back), csv);
}

// No control character reaches the CSV but the line ends between rows, and
// every row is the record number, the quoted name, four numbers and "x"
// with 82 hex digits (a text to a spreadsheet, where bare digits are a number).
TEST(StarcatCsv, ExportIsPlainTextInRows) {
  const std::vector<StarRecord> records = OddRecords();
  const std::string csv = ExportCsv(records);
  std::size_t rows = 0, start = 0;
  while (start < csv.size()) {
    std::size_t end = csv.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string row = csv.substr(start, end - start);
    for (char c : row) ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << row;
    if (rows == 0) {
      EXPECT_EQ(row, "record,name,dec1,sha1,dec2,sha2,raw");
    } else {
      std::string number = std::to_string(rows - 1) + ",\"";
      EXPECT_EQ(row.substr(0, number.size()), number);
      std::string raw = row.substr(row.rfind(',') + 1);
      EXPECT_EQ(raw.size(), 83u) << row;
      EXPECT_EQ(raw[0], 'x') << row;
      EXPECT_EQ(raw.find_first_not_of("0123456789abcdef", 1), std::string::npos) << row;
    }
    ++rows;
    start = end + 2;
  }
  EXPECT_EQ(rows, records.size() + 1);
}

// The names as UTF-8 text (control bytes as their screen glyphs), the numbers
// as the fewest digits that read back as the stored real. The expected texts
// were worked out apart from this code, with exact rational arithmetic.
TEST(StarcatCsv, ExportTexts) {
  struct Case {
    std::string_view name17;
    double value;
    const char* row;
  };
  const Case cases[] = {
      {"\x06Sirius"sv, 0.7, "0,\"Sirius\",0.7,-0.7"},
      {"\x05\x82t\x82 \x01"sv, 16.306, "0,\"été ☺\",16.306,-16.306"},
      {"\x03\"a\""sv, 0.0073, "0,\"\"\"a\"\"\",0.0073,-0.0073"},
      {"\x02\xf0\xff"sv, 258.6349, "0,\"\xc2\xad\xc2\xa0\",258.6349,-258.6349"},
      {"\x00"sv, 360, "0,\"\",360,-360"},
      {"\x00"sv, 1.0 / 3, "0,\"\",0.3333333333335,-0.3333333333335"},
      {"\x00"sv, 0x1p-128,
       "0,\"\",0.000000000000000000000000000000000000002938735877056,"
       "-0.000000000000000000000000000000000000002938735877056"},
      {"\x00"sv, 1 + 0x1p-39, "0,\"\",1.000000000002,-1.000000000002"},
      {"\x00"sv, (2 - 0x1p-39) * 0x1p126,
       "0,\"\",170141183460300000000000000000000000000,-170141183460300000000000000000000000000"},
      {"\x00"sv, 1e-30,
       "0,\"\",0.000000000000000000000000000001,-0.000000000000000000000000000001"},
      {"\x00"sv, 1e20, "0,\"\",100000000000000000000,-100000000000000000000"},
      {"\x00"sv, 0.0008, "0,\"\",0.0008,-0.0008"},
      // a power of two: fewer decimals read back above it than below it
      {"\x00"sv, 0x1p66, "0,\"\",73786976294900000000,-73786976294900000000"},
      {"\x00"sv, 123456789012.0, "0,\"\",123456789012,-123456789012"},
      {"\x00"sv, 0.00042, "0,\"\",0.00042,-0.00042"},
      {"\x00"sv, 0, "0,\"\",0,0"},
  };
  for (const Case& c : cases) {
    StarRecord r = Make(c.name17, c.value, -c.value, 0, 0);
    std::string csv = ExportCsv({r});
    std::string row = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(row.substr(0, row.rfind(",0,0,")), c.row) << c.value;
  }
}

// ---------------------------------------------------------------------------
// An edit of the CSV changes only what was edited.

void Replace(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  ASSERT_EQ(text.find(from, at + 1), std::string::npos) << from << " more than once";
  text.replace(at, from.size(), to);
}

std::vector<StarRecord> EditFixture() {
  StarRecord vega =
      Make("\x04VegaXYZ\x01\x02\xff\x80\x00\x00\x00\x00\x00"sv, 38.7837, 80.6702, 0, 0.0034);
  vega.Dec2 = Real6{0x00, 0x12, 0x34, 0x56, 0x78, 0x9a};
  return {Make("\x10Sirius          "sv, -16.7161, 258.6349, -0.0013, -0.0073), vega,
          Make("\xc8"
               "ABCDEFGHIJKLMNOP"sv,
               1, 2, 3, 4)};
}

std::string PaddedName(std::string_view text) {
  std::string name(1, '\x10');
  name += text;
  name.resize(17, ' ');
  return name;
}

TEST(StarcatCsv, EditsChangeOnlyWhatWasEdited) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> edit;
    std::function<void(std::vector<StarRecord>&)> change;  // what the edit does to the records
  };
  using Records = std::vector<StarRecord>&;
  const Case cases[] = {
      {"nothing", [](std::string&) {}, [](Records) {}},
      {"a name", [](std::string& t) { Replace(t, "\"Sirius          \"", "\"Sirius B\""); },
       [](Records r) { std::memcpy(r[0].Name, PaddedName("Sirius B").data(), 17); }},
      {"a short name, to an accented one",
       [](std::string& t) { Replace(t, "\"Vega\"", "\"Véga\""); },
       [](Records r) { std::memcpy(r[1].Name, PaddedName("V\x82ga").data(), 17); }},
      {"the quotes of a name left out", [](std::string& t) { Replace(t, "\"Vega\"", "Vega"); },
       [](Records) {}},
      {"a number", [](std::string& t) { Replace(t, "-16.7161", "-16.5"); },
       [](Records r) { r[0].Dec1 = formats::DoubleToReal6(-16.5).Value(); }},
      {"a number written another way, same value",
       [](std::string& t) {
         Replace(t, "-16.7161", "-1.67161e1");
         Replace(t, "80.6702", "+80.670200");
       },
       [](Records) {}},
      {"a zero with junk bytes written as another zero",
       [](std::string& t) { Replace(t, "80.6702,0,", "80.6702,-0.000,"); }, [](Records) {}},
      {"a zero with junk bytes made a number",
       [](std::string& t) { Replace(t, "80.6702,0,", "80.6702,0.5,"); },
       [](Records r) { r[1].Dec2 = formats::DoubleToReal6(0.5).Value(); }},
      {"a number below the real's step: no change",
       [](std::string& t) { Replace(t, "258.6349", "258.63490000000001"); }, [](Records) {}},
      {"raw bytes left out: the record from its columns",
       [](std::string& t) { Replace(t, t.substr(t.find("x045665", 0), 83), ""); },
       [](Records r) {
         std::memcpy(r[1].Name, PaddedName("Vega").data(), 17);
         r[1].Dec2 = Real6{};
       }},
      {"raw in capitals",
       [](std::string& t) {
         std::size_t at = t.find("0456656761");
         for (std::size_t i = at; i < at + 82; ++i) t[i] = static_cast<char>(std::toupper(t[i]));
       },
       [](Records) {}},
      {"raw without its x, as earlier exports wrote it",
       [](std::string& t) { Replace(t, "x045665", "045665"); }, [](Records) {}},
      {"the header in another order and case, the columns with it",
       [](std::string& t) {
         Replace(t, "record,name,dec1,sha1,dec2,sha2,raw", "RAW,Sha2,name,Record,DEC1,sha1,dec2");
         for (std::size_t at = t.find("\r\n") + 2; at < t.size(); at = t.find("\r\n", at) + 2) {
           // record,name,dec1,sha1,dec2,sha2,raw -> raw,sha2,name,record,dec1,sha1,dec2
           std::vector<std::string> f;
           std::size_t end = t.find("\r\n", at);
           std::string row = t.substr(at, end - at);
           for (std::size_t p = 0, q; p <= row.size(); p = q + 1) {
             q = row.find(',', p);
             if (q == std::string::npos) q = row.size();
             f.push_back(row.substr(p, q - p));
           }
           std::string moved =
               f[6] + "," + f[5] + "," + f[1] + "," + f[0] + "," + f[2] + "," + f[3] + "," + f[4];
           t.replace(at, end - at, moved);
         }
       },
       [](Records) {}},
      {"a blank line at the end", [](std::string& t) { t += "\r\n"; }, [](Records) {}},
      {"a decomposed accent, as some systems write it",
       [](std::string& t) { Replace(t, "\"Vega\"", "\"Ve\xCC\x81ga\""); },
       [](Records r) { std::memcpy(r[1].Name, PaddedName("V\x82ga").data(), 17); }},
      {"Windows-1252 where the bytes are not UTF-8",
       [](std::string& t) { Replace(t, "\"Vega\"", "\"V\xE9ga\""); },
       [](Records r) { std::memcpy(r[1].Name, PaddedName("V\x82ga").data(), 17); }},
      {"LF line ends",
       [](std::string& t) {
         for (std::size_t at; (at = t.find("\r\n")) != std::string::npos;) t.erase(at, 1);
       },
       [](Records) {}},
      {"a byte order mark in front", [](std::string& t) { t.insert(0, "\xEF\xBB\xBF"); },
       [](Records) {}},
      {"a row appended",
       [](std::string& t) { t += "3,\"Castor\",31.888,246.2,-0.0021,-0.0096,\r\n"; },
       [](Records r) { r.push_back(Make(PaddedName("Castor"), 31.888, 246.2, -0.0021, -0.0096)); }},
      {"a row appended without a line end, a name of 16 accented letters",
       [](std::string& t) { t += "3,éééééééééééééééé,1,2,3,4,"; },
       [](Records r) { r.push_back(Make(PaddedName(std::string(16, '\x82')), 1, 2, 3, 4)); }},
      {"the last row taken away", [](std::string& t) { t.erase(t.find("2,\"ABCDEFGHIJKLMNOP\"")); },
       [](Records r) { r.pop_back(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<StarRecord> expected = EditFixture();
    std::string csv = ExportCsv(expected);
    c.edit(csv);
    c.change(expected);
    EXPECT_EQ(Dump(Imported(csv)), Dump(expected)) << csv;
  }
}

// Without the raw column, every record is built from its columns.
TEST(StarcatCsv, WithoutRawEachRecordComesFromItsColumns) {
  const std::string csv =
      "record,name,dec1,sha1,dec2,sha2\n"
      "0,Sirius,-16.7161,258.6349,-0.0013,-0.0073\n"
      "1,\"Rigil Kent.\",-60.8339,140.0,0.0,1e-3\r\n"
      "2,\"☺,\"\"¶\"\"\",0,0,0,0\n"
      "3,,1,2,3,4";
  const std::vector<StarRecord> expected = {
      Make(PaddedName("Sirius"), -16.7161, 258.6349, -0.0013, -0.0073),
      Make(PaddedName("Rigil Kent."), -60.8339, 140, 0, 0.001),
      Make(PaddedName("\x01,\"\xf4\""), 0, 0, 0, 0),
      Make(PaddedName(""), 1, 2, 3, 4),
  };
  EXPECT_EQ(Dump(Imported(csv)), Dump(expected));
}

// ---------------------------------------------------------------------------
// A bad CSV: the line and column of the fault, and what it is.

TEST(StarcatCsv, BadCsvNamesTheLineAndColumn) {
  const std::string header = "record,name,dec1,sha1,dec2,sha2,raw\r\n";
  const std::string row0 = "0,Sirius,-16.7161,258.6349,-0.0013,-0.0073,\r\n";
  struct Case {
    std::string text;
    int line, column;
    const char* fault;
  };
  const Case cases[] = {
      {"", 1, 1, "en-tête absent"},
      {"\r\n", 1, 1, "en-tête absent"},
      {row0, 1, 1, "en-tête absent"},
      {"record,nom,dec1,sha1,dec2,sha2\r\n", 1, 2, "en-tête absent"},
      {"record,name,dec1,sha1,dec2\r\n", 1, 6, "en-tête absent"},
      {"record,name,dec1,sha1,dec2,sha2,raw,x\r\n", 1, 8, "en-tête absent"},
      {"record,name,dec1,sha1,dec2,sha2,raw,x,y,z\r\n", 1, 8, "en-tête absent"},
      // column counts
      {header + "0,Sirius,1,2,3,4\r\n", 2, 7, "6 colonnes au lieu de 7"},
      {header + "0,Sirius,1,2,3,4,,\r\n", 2, 8, "8 colonnes au lieu de 7"},
      {header + row0 + "\r\n" + "1,Vega,1,2,3,4,\r\n", 3, 2, "1 colonne au lieu de 7"},
      {"record,name,dec1,sha1,dec2,sha2\n0,A,1,2,3,4,\n", 2, 7, "7 colonnes au lieu de 6"},
      // record numbers
      {header + "1,Sirius,1,2,3,4,\r\n", 2, 1, "hors d'ordre : numéro 0 attendu"},
      {header + row0 + row0, 3, 1, "hors d'ordre : numéro 1 attendu"},
      {header + "99999999999999999999999,A,1,2,3,4,\r\n", 2, 1, "hors d'ordre"},
      {header + "x,Sirius,1,2,3,4,\r\n", 2, 1, "numéro d'enregistrement attendu"},
      {header + " 0,Sirius,1,2,3,4,\r\n", 2, 1, "numéro d'enregistrement attendu"},
      {header + "-0,Sirius,1,2,3,4,\r\n", 2, 1, "numéro d'enregistrement attendu"},
      {header + ",Sirius,1,2,3,4,\r\n", 2, 1, "numéro d'enregistrement attendu"},
      // names
      {header + "0,ABCDEFGHIJKLMNOPQ,1,2,3,4,\r\n", 2, 2, "nom de 17 caractères"},
      {header + "0,\"éééééééééééééééée\",1,2,3,4,\r\n", 2, 2, "nom de 17 caractères"},
      {header + "0,A€,1,2,3,4,\r\n", 2, 2, "caractère U+20AC absent du code page 850"},
      // bytes that are not UTF-8 are read as Windows-1252
      {header + "0,\xC0\x80,1,2,3,4,\r\n", 2, 2, "caractère U+20AC absent"},
      {header + "0,\x82t\x82,1,2,3,4,\r\n", 2, 2, "caractère U+201A absent"},
      // header names twice, or unknown
      {"record,name,dec1,sha1,dec2,SHA1\r\n", 1, 6, "en-tête absent"},
      {"record;name;dec1;sha1;dec2;sha2;raw;x\r\n", 1, 8, "en-tête absent"},
      // blank lines but at the end
      {header + "\r\n" + row0, 2, 2, "1 colonne au lieu de 7"},
      // numbers, in each of the four columns
      {header + "0,A,abc,2,3,4,\r\n", 2, 3, "dec1 : nombre attendu"},
      {header + "0,A,1,,3,4,\r\n", 2, 4, "sha1 : nombre attendu"},
      {header + "0,A,1,2,\"1,5\",4,\r\n", 2, 5, "dec2 : nombre attendu"},
      {header + "0,A,1,2,3,1e,\r\n", 2, 6, "sha2 : nombre attendu"},
      {header + "0,A, 1,2,3,4,\r\n", 2, 3, "nombre attendu"},
      {header + "0,A,+-1,2,3,4,\r\n", 2, 3, "nombre attendu"},
      {header + "0,A,0x10,2,3,4,\r\n", 2, 3, "nombre attendu"},
      {header + "0,A,nan,2,3,4,\r\n", 2, 3, "NaN"},
      {header + "0,A,1,-NaN,3,4,\r\n", 2, 4, "NaN"},
      {header + "0,A,1,2,inf,4,\r\n", 2, 5, "infini"},
      {header + "0,A,1,2,3,-Infinity,\r\n", 2, 6, "infini"},
      {header + "0,A,1.7014118346046923e38,2,3,4,\r\n", 2, 3, "hors des limites"},  // 2^127
      {header + "0,A,-1.70141183460392e38,2,3,4,\r\n", 2, 3, "hors des limites"},   // rounds to it
      {header + "0,A,1,1e39,3,4,\r\n", 2, 4, "hors des limites"},
      {header + "0,A,1,2,1e400,4,\r\n", 2, 5, "hors des limites"},
      // raw bytes
      {header + "0,A,1,2,3,4," + std::string(80, '0') + "\r\n", 2, 7, "82 chiffres hexadécimaux"},
      {header + "0,A,1,2,3,4," + std::string(84, '0') + "\r\n", 2, 7, "82 chiffres hexadécimaux"},
      {header + "0,A,1,2,3,4," + std::string(81, '0') + "g\r\n", 2, 7, "82 chiffres"},
      {header + "0,A,1,2,3,4, " + std::string(82, '0') + "\r\n", 2, 7, "82 chiffres"},
      // what no export writes, refused before it is held whole
      {header + "0,\"" + std::string(5000, 'a') + "\",1,2,3,4,\r\n", 2, 2, "champ trop long"},
      {header + "0,A" + std::string(5000, ' ') + ",1,2,3,4,\r\n", 2, 2, "champ trop long"},
      {header + "0,A,1,2,3,4," + std::string(70, ',') + "\r\n", 2, 65, "plus de 64 colonnes"},
      // quotes
      {header + "0,\"Sirius,1,2,3,4,\r\n", 2, 2, "guillemet fermant manquant"},
      {header + "0,Sir\"ius,1,2,3,4,\r\n", 2, 2, "guillemet dans un champ sans guillemets"},
      {header + "0,\"Sirius\"x,1,2,3,4,\r\n", 2, 2, "après le guillemet fermant"},
      // lines counted across a line end inside a quoted name
      {header + "0,\"A\nB\",1,2,3,4,\r\n1,C,1,2,3,x,\r\n", 4, 6, "sha2 : nombre attendu"},
      {header + "0,\"A\r\nB\",1,2,3,x,\r\n", 3, 6, "sha2 : nombre attendu"},
  };
  for (const Case& c : cases) {
    const auto read = ImportCsv(c.text);
    ASSERT_FALSE(read) << c.text;
    const CsvError error = read.Error();
    EXPECT_EQ(error.line, c.line) << c.text << error.message;
    EXPECT_EQ(error.column, c.column) << c.text << error.message;
    std::string where =
        "ligne " + std::to_string(c.line) + ", colonne " + std::to_string(c.column) + " : ";
    EXPECT_EQ(error.message.substr(0, where.size()), where) << c.text;
    EXPECT_NE(error.message.find(c.fault), std::string::npos) << c.text << "\n" << error.message;
  }
}

// The edges of what a number may be.
TEST(StarcatCsv, NumbersAtTheEdgesOfTheReal) {
  struct Case {
    const char* text;
    Real6 stored;
  };
  const Case cases[] = {
      {"1.701411834603e38", {0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}},
      {"-1.7014118346039e38", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},  // just under the limit
      {"2.938735877055e-39", {0x01, 0, 0, 0, 0, 0}},
      {"1e-39", {0, 0, 0, 0, 0, 0}},  // below the smallest real: zero
      {"1e-320", {0, 0, 0, 0, 0, 0}},
      {"-0", {0, 0, 0, 0, 0, 0}},
      {"+2.5", {0x82, 0, 0, 0, 0, 0x20}},
      {".5", {0x80, 0, 0, 0, 0, 0}},
      {"90.", {0x87, 0, 0, 0, 0, 0x34}},
      {"3.6E2", {0x89, 0, 0, 0, 0, 0x34}},
  };
  for (const Case& c : cases) {
    std::string csv = "record,name,dec1,sha1,dec2,sha2\r\n0,A,";
    csv += c.text;
    csv += ",0,0,0\r\n";
    std::vector<StarRecord> records = Imported(csv);
    ASSERT_EQ(records.size(), 1u) << c.text;
    EXPECT_EQ(records[0].Dec1, c.stored) << c.text;
  }
}

}  // namespace

namespace {

// An input that gives one byte at a time: every line end, quote, byte order
// mark and UTF-8 character split across pieces.
class ByteByByte : public starcsv::CsvInput {
 public:
  explicit ByteByByte(std::string text) : text_(std::move(text)) {}
  bool More(std::string& to) override {
    if (at_ >= text_.size()) return false;
    to += text_[at_++];
    return true;
  }
  void Rewind() override { at_ = 0; }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

// The French dialect as a spreadsheet re-saves it: semicolons, decimal
// commas, small numbers in its exponent form.
TEST(StarcatCsv, ReadsTheFrenchDialect) {
  const std::string csv =
      "Record;Name;Dec1;Sha1;Dec2;Sha2\r\n"
      "0;\"Sirius\";-16,7161;258,6349;-1,30E-03;8,00E-04\r\n"
      "1;Vega;38.78;80;0;0\r\n";
  const std::vector<StarRecord> got = Imported(csv);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(Hex(got[0]), Hex(Make(PaddedName("Sirius"), -16.7161, 258.6349, -0.0013, 0.0008)));
  EXPECT_EQ(Hex(got[1]), Hex(Make(PaddedName("Vega"), 38.78, 80, 0, 0)));
  const auto read = ImportCsv("record;name;dec1;sha1;dec2;sha2\r\n0;A;1,5,5;2;3;4\r\n");
  EXPECT_FALSE(read);
  EXPECT_NE(read.Error().message.find("colonne 3 : dec1 : nombre attendu"), std::string::npos)
      << read.Error().message;
  const std::string row = ExportCsv({got[0]}, starcsv::FrenchDialect).substr(37);
  EXPECT_EQ(row.rfind("0;\"Sirius          \";-16,7161;258,6349;-0,0013;0,0008;x", 0), 0u) << row;
}

TEST(StarcatCsv, ReadAPieceAtATimeAsWhole) {
  const std::vector<StarRecord> records = OddRecords();
  std::string windows1252 = "record,name,dec1,sha1,dec2,sha2\r\n0,\"V\xE9ga\",1,2,3,4\r\n";
  for (const std::string& csv :
       {ExportCsv(records), "\xEF\xBB\xBF" + ExportCsv(records, starcsv::FrenchDialect),
        windows1252,
        std::string("record,name,dec1,sha1,dec2,sha2\n0,\"\xC3\xA9t\xC3\xA9\",1,2,3,4\n\n")}) {
    ByteByByte input(csv);
    const auto got = ImportCsv(input);
    ASSERT_TRUE(got) << got.Error().message << "\n" << csv;
    EXPECT_EQ(Dump(*got), Dump(Imported(csv))) << csv;
  }
  EXPECT_EQ(Dump(Imported(ExportCsv(records, starcsv::FrenchDialect))), Dump(records));
}

}  // namespace
