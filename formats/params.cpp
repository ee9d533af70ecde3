// The text form of MEMOIRE.SXT: field list, tokens, the writer.
#include "formats/params.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "console/console.h"
#include "console/cp850.h"
#include "console/result.h"
#include "formats/formats.h"
#include "storage/files.h"

namespace formats {

namespace {

using FieldRef = std::variant<bool*, std::uint8_t*, std::int32_t*, double*>;

// The fields in the order of the file's lines 1 to 32.
std::array<FieldRef, 32> Fields(ParamRecord& p) {
  return {&p.StoredFlag1,   &p.StoredFlag2,  &p.StoredFlag3,  &p.NormalAttr,   &p.TitleAttr,
          &p.FocusAttr,     &p.StoredReal1,  &p.StoredReal2,  &p.StoredReal3,  &p.StoredReal4,
          &p.StoredReal5,   &p.StoredReal6,  &p.StoredReal7,  &p.StoredReal8,  &p.StoredReal9,
          &p.StoredReal10,  &p.StoredReal11, &p.StoredReal12, &p.StoredReal13, &p.StoredReal14,
          &p.StoredReal15,  &p.StoredReal16, &p.StoredReal17, &p.StoredReal18, &p.StoredReal19,
          &p.StoredInt1,    &p.StoredInt2,   &p.StoredInt3,   &p.StoredInt4,   &p.StoredInt5,
          &p.CurrentStarNo, &p.StoredReal20};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr console::Failure InvalidNumber{console::ErrInvalidNumber, 0};

// From pos, the first position in bytes whose 8-byte word may hold something
// other than a separator (0 to 32, but not 26): eight bytes at a time.
std::size_t SkipSeparatorWords(std::string_view bytes, std::size_t pos) {
  constexpr std::uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;
  while (pos + 8 <= bytes.size()) {
    std::uint64_t x;
    std::memcpy(&x, bytes.data() + pos, 8);
    // A byte above 32: its low seven bits plus 0x5F reach bit 7, or bit 7 is set.
    bool above32 = ((((x & ~Highs) + 0x5F * Ones) | x) & Highs) != 0;
    std::uint64_t eof = x ^ (26 * Ones);
    bool has26 = ((eof - Ones) & ~eof & Highs) != 0;
    if (above32 || has26) break;
    pos += 8;
  }
  return pos;
}

}  // namespace

int TokenReader::Peek() {
  while (pos_ >= bytes_.size()) {
    if (!source_) return -1;
    bytes_ = source_->Next();
    pos_ = 0;
    // A failed read stops the reader where it stands: nothing more is read.
    if (!source_->Status()) {
      failure_ = source_->Status().Error();
      bytes_ = {};
    }
    if (bytes_.empty()) {
      source_ = nullptr;
      return -1;
    }
  }
  return static_cast<unsigned char>(bytes_[pos_]);
}

bool TokenReader::Ended() {
  int b = Peek();
  return b < 0 || b == 26;
}

console::Result<bool> TokenReader::AtEnd() {
  const bool ended = Ended();
  if (failure_.code != 0) return failure_;
  return ended;
}

std::string TokenReader::Token(std::size_t keep) {
  // Both loops run through the block in hand and pull the next one only at
  // its end: a file of separators is gone through at the speed of its reads.
  auto skip = [this](bool separators) {
    while (Peek() >= 0) {
      if (separators) pos_ = SkipSeparatorWords(bytes_, pos_);
      while (pos_ < bytes_.size()) {
        auto b = static_cast<unsigned char>(bytes_[pos_]);
        if (b == 26 || (b <= 32) != separators) return;
        ++pos_;
      }
    }
  };
  skip(true);
  std::string token;
  while (token.size() < keep && !Ended() && Peek() > 32) token += bytes_[pos_++];
  skip(false);
  return token;
}

console::Result<std::int32_t> TokenReader::ReadInteger() {
  std::string t = Token(32);
  if (failure_.code != 0) return failure_;
  if (t.empty()) return 0;
  std::size_t i = 0;
  bool negative = false;
  if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
  std::uint64_t value = 0;
  if (i < t.size() && t[i] == '$') {
    if (++i == t.size()) return InvalidNumber;
    for (; i < t.size(); ++i) {
      int h = HexValue(t[i]);
      if (h < 0) return InvalidNumber;
      value = value * 16 + static_cast<unsigned>(h);
      if (value > 0xFFFFFFFFu) return InvalidNumber;
    }
  } else {
    if (i == t.size()) return InvalidNumber;
    for (; i < t.size(); ++i) {
      if (!console::IsAsciiDigit(t[i])) return InvalidNumber;
      value = value * 10 + static_cast<unsigned>(t[i] - '0');
      if (value > 0x7FFFFFFFu) return InvalidNumber;
    }
  }
  std::uint32_t pattern = static_cast<std::uint32_t>(value);
  if (negative) pattern = 0u - pattern;
  return static_cast<std::int32_t>(pattern);
}

console::Result<double> TokenReader::ReadReal() {
  std::string t = Token(64);
  if (failure_.code != 0) return failure_;
  if (t.empty()) return 0.0;
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  std::size_t digitsStart = i;
  while (i < t.size() && console::IsAsciiDigit(t[i])) ++i;
  if (i == digitsStart) return InvalidNumber;
  if (i < t.size() && t[i] == '.') {
    std::size_t fractionStart = ++i;
    while (i < t.size() && console::IsAsciiDigit(t[i])) ++i;
    if (i == fractionStart) return InvalidNumber;
  }
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expStart = i;
    long exponent = 0;
    for (; i < t.size() && console::IsAsciiDigit(t[i]); ++i) {
      exponent = exponent * 10 + (t[i] - '0');
      if (exponent >= 64) return InvalidNumber;
    }
    if (i == expStart) return InvalidNumber;
  }
  if (i != t.size()) return InvalidNumber;

  // from_chars does not depend on the locale and takes no "+".
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  double x = 0;
  auto [end, ec] = std::from_chars(first, t.data() + t.size(), x);
  if (end != t.data() + t.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
    return InvalidNumber;
  if (ec == std::errc::result_out_of_range) x = 0;  // below any double: below the six-byte real too
  if (std::fabs(x) >= Real6Limit) return InvalidNumber;
  // Finite and within the range: the conversion holds.
  return Real6ToDouble(*DoubleToReal6(x));
}

std::string RealText17(double x) {
  if (x == 0) return " 0.0000000000E+00";
  // glibc prints the exact decimal expansion of a double when asked for
  // enough digits (at most 767 are significant); rounding here from a
  // shorter, already rounded text would round twice.
  const std::string exact = fmt::format("{:.1000e}", std::fabs(x));
  int digits[12];
  digits[0] = exact[0] - '0';
  for (int k = 1; k < 12; ++k) digits[k] = exact[k + 1] - '0';
  int exponent = std::atoi(exact.c_str() + exact.find('e') + 1);

  // The twelfth digit rounds the eleventh, half up, carrying to the left.
  if (digits[11] >= 5) {
    int k = 10;
    while (k >= 0 && digits[k] == 9) digits[k--] = 0;
    if (k >= 0) {
      ++digits[k];
    } else {
      digits[0] = 1;
      ++exponent;
    }
  }

  std::string text;
  text += x < 0 ? '-' : ' ';
  text += static_cast<char>('0' + digits[0]);
  text += '.';
  for (int k = 1; k < 11; ++k) text += static_cast<char>('0' + digits[k]);
  return text + fmt::format("E{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
}

std::string ParamFileText(const ParamRecord& p) {
  ParamRecord copy = p;
  std::string text;
  for (const FieldRef& field : Fields(copy)) {
    if (auto* flag = std::get_if<bool*>(&field))
      text += **flag ? "1" : "0";
    else if (auto* byte = std::get_if<std::uint8_t*>(&field))
      text += std::to_string(**byte);
    else if (auto* integer = std::get_if<std::int32_t*>(&field))
      // -2^31 has no decimal form that the reader takes (its magnitude is
      // beyond 2^31 - 1); its hexadecimal pattern reads back as the same value.
      text += **integer == INT32_MIN ? "$80000000" : std::to_string(**integer);
    else
      text += RealText17(*std::get<double*>(field));
    text += "\r\n";
  }
  return text + "FIN***\r\n";
}

console::Result<bool> ReadParamFields(TokenReader& reader, ParamRecord& p) {
  for (const FieldRef& field : Fields(p)) {
    const console::Result<bool> atEnd = reader.AtEnd();
    if (!atEnd) return atEnd.Error();
    if (*atEnd) continue;
    if (auto* real = std::get_if<double*>(&field)) {
      const console::Result<double> x = reader.ReadReal();
      if (!x) return x.Error();
      **real = *x;
      continue;
    }
    const console::Result<std::int32_t> n = reader.ReadInteger();
    if (!n) return n.Error();
    if (auto* flag = std::get_if<bool*>(&field)) {
      if ((*n & 0xFF) != 0) **flag = true;
    } else if (auto* byte = std::get_if<std::uint8_t*>(&field)) {
      **byte = static_cast<std::uint8_t>(*n & 0xFF);
    } else {
      **std::get_if<std::int32_t*>(&field) = *n;
    }
  }
  return reader.AtEnd();
}

}  // namespace formats
