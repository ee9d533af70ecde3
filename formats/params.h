// The text form of the parameter memory MEMOIRE.SXT: its record, its field
// list, its token reader and its writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/result.h"

namespace storage {
class BlockReader;
}

namespace formats {

// The values of MEMOIRE.SXT, in the order of its lines 1 to 32 (line 33 is
// "FIN***"). Flags are written "1"/"0", the attributes and the integers in
// decimal, the reals in the 17-character form of RealText17.
struct ParamRecord {
  bool StoredFlag1 = false;
  bool StoredFlag2 = false;
  bool StoredFlag3 = false;
  std::uint8_t NormalAttr = 0;
  std::uint8_t TitleAttr = 0;
  std::uint8_t FocusAttr = 0;
  double StoredReal1 = 0, StoredReal2 = 0, StoredReal3 = 0, StoredReal4 = 0, StoredReal5 = 0;
  double StoredReal6 = 0, StoredReal7 = 0, StoredReal8 = 0, StoredReal9 = 0, StoredReal10 = 0;
  double StoredReal11 = 0, StoredReal12 = 0, StoredReal13 = 0, StoredReal14 = 0;
  double StoredReal15 = 0, StoredReal16 = 0, StoredReal17 = 0, StoredReal18 = 0;
  double StoredReal19 = 0;
  std::int32_t StoredInt1 = 0, StoredInt2 = 0, StoredInt3 = 0, StoredInt4 = 0, StoredInt5 = 0;
  std::uint8_t CurrentStarNo = 0;
  double StoredReal20 = 0;
};

// The 17-character text of a real: sign (blank or "-"), d.dddddddddd, "E",
// sign and two digits; the value rounded half up to 11 significant digits.
std::string RealText17(double x);
// The 33 lines of MEMOIRE.SXT for these values, each ended by CR LF.
std::string ParamFileText(const ParamRecord& p);

// Reads the values of a text, held in memory or pulled block by block from a
// file. Bytes 0 to 32 separate values; the byte 26 ends the text. An invalid
// token fails with run-time error 106; a failed read of the file with the
// block source's error, and the reader then reads nothing more.
class TokenReader {
 public:
  explicit TokenReader(std::string_view bytes) : bytes_(bytes) {}
  // Reads from the file as far as the values asked for need, one block at a
  // time: memory stays the same whatever the file's size.
  explicit TokenReader(storage::BlockReader& source) : source_(&source) {}
  // No byte is left, or the next byte is 26.
  console::Result<bool> AtEnd();
  // [+|-]digits up to 2^31-1, or [+|-]$hex below 2^32 as a 32-bit pattern;
  // 0 when only separators are left. Keeps the first 32 bytes of a token.
  console::Result<std::int32_t> ReadInteger();
  // [+|-]digits[.digits][(E|e)[+|-]digits] with an exponent below 64 in
  // magnitude, within the six-byte real's range, turned into the nearest
  // six-byte real; 0 when only separators are left. Keeps the first 64 bytes.
  console::Result<double> ReadReal();

 private:
  std::string Token(std::size_t keep);
  // AtEnd within the reader: a failed read is at the end too.
  bool Ended();
  // The byte at the reading position, pulling the next block when the one in
  // hand is used up; -1 at the end of the text, and from a failed read on
  // (failure_ then holds it).
  int Peek();
  std::string_view bytes_;
  std::size_t pos_ = 0;
  storage::BlockReader* source_ = nullptr;
  console::Failure failure_{};
};

// Reads the values of the record's fields from the reader, in the order of
// the file's lines 1 to 32, over what the record holds: the fields for which
// the text has no token keep their values. Returns whether the text ended
// before the last field (the file must then be written again), or the
// reader's failure, the fields read before it set.
console::Result<bool> ReadParamFields(TokenReader& reader, ParamRecord& p);

}  // namespace formats
