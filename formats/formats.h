// The stored forms shared by the suite's files: the six-byte real, the counted
// string, the fixed-point text of the listing, and the star catalogue.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/result.h"

namespace formats {

// Six-byte real as files hold it:
//   byte 0    biased binary exponent E (bias 129; E = 0 means zero)
//   bytes 1-5 39-bit fraction, least significant byte first; bit 7 of byte 5 is the sign
// value = (-1)^S * (1 + F / 2^39) * 2^(E - 129)
using Real6 = std::array<std::uint8_t, 6>;
// The six-byte real's range: magnitudes from here up round to 2^127 or more,
// beyond the largest exponent (2^127 - 2^86 is half a unit of the last place
// below 2^127, and a half rounds away from zero).
inline constexpr double Real6Limit = 0x1p127 - 0x1p86;

double Real6ToDouble(const Real6& r);
// Nearest Real6, halves away from zero; magnitudes under 2^-128 become zero.
// Fails with run-time error 205 for 2^127 and above (after the rounding) and
// the infinities, 207 for a NaN.
console::Result<Real6> DoubleToReal6(double x);

// Counted string of maximum n stored in n + 1 bytes: byte 0 the length, then
// the text; bytes after the text keep what they held.
void StoreCountedString(std::string_view text, std::uint8_t* field, int n);
// The text of a counted-string field of maximum n (never more than n bytes).
std::string CountedText(const std::uint8_t* field, int n);

// Fixed-point text: |x| rounded half away from zero to `decimals` places but
// to no more than 11 significant digits, "-" for any negative x, padded with
// blanks in front to `width`, never cut.
std::string RealFixedText(double x, int width, int decimals);

// The longest star name a record holds.
inline constexpr int StarNameMax = 16;

// Star record, 41 bytes:
//   0  17  Name  counted string, maximum 16
//   17  6  Dec1  Real6
//   23  6  Sha1  Real6
//   29  6  Dec2  Real6
//   35  6  Sha2  Real6
struct StarRecord {
  std::uint8_t Name[17];
  Real6 Dec1;
  Real6 Sha1;
  Real6 Dec2;
  Real6 Sha2;
};
static_assert(sizeof(StarRecord) == 41, "a star record is 41 bytes");
inline constexpr std::size_t StarRecordSize = sizeof(StarRecord);
// A name (code page 850, at most StarNameMax bytes: the caller checks)
// stored as the tools write it: padded with blanks to StarNameMax bytes,
// its length StarNameMax. The editor keeps the length typed
// (StoreCountedString).
void StoreStarName(StarRecord& r, std::string_view cp850);
// The most records a catalogue may hold: staredit numbers them 0 to 32,767
// in a signed 16-bit integer.
inline constexpr int StarRecordsMax = 32768;

// A catalogue file's bytes as records, both ways: its whole records, and how
// many bytes follow the last one.
struct Catalogue {
  std::vector<StarRecord> records;
  std::size_t trailingBytes = 0;
};
Catalogue CatalogueOfBytes(std::string_view bytes);
std::string BytesOfCatalogue(const std::vector<StarRecord>& records);

// The one record buffer of the program; 41 zero bytes before the first read.
extern StarRecord StarBuffer;

// The one open catalogue of a screen program, a CatalogueFile
// (formats/catalogue.h). Failures end the run here: 2 missing file, 3
// missing directory, 5 access denied (also anything but a stored file, and
// a file that another program holds), 100 a record cut short, 101 a record
// not written whole, or a path that no longer names the file opened. An
// editing run holds the file's shared lock until it is closed; a reading one
// (the start-up's check) holds none.
void OpenStarCatalogue(std::string_view path, bool editing = true);
bool AtEnd();
void ReadNextStarRecord();
// False, with StarBuffer unchanged, for a number at or beyond the end, or negative.
bool ReadStarRecord(std::int16_t number);
// A number past the end leaves the records between as zero bytes. A negative
// number writes nothing.
void WriteStarRecord(std::int16_t number);
void CloseStarCatalogue();

}  // namespace formats
