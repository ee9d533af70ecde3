// The parameter memory MEMOIRE.SXT: defaults, reading, writing.
#include "startup/params.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "console/console.h"
#include "console/cp850.h"
#include "console/keycodes.h"
#include "console/files.h"
#include "formats/formats.h"
#include "numutil/numutil.h"
#include "screenio/screenio.h"
#include "startup/arguments.h"
#include "startup/state.h"

namespace startup {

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

[[noreturn]] void InvalidNumber() { console::RunError(console::ErrInvalidNumber); }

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
    // A failed read ends the run here, at the reader's call.
    if (source_->Status() != 0) console::RunError(source_->Status());
    pos_ = 0;
    if (bytes_.empty()) {
      source_ = nullptr;
      return -1;
    }
  }
  return static_cast<unsigned char>(bytes_[pos_]);
}

bool TokenReader::AtEnd() {
  int b = Peek();
  return b < 0 || b == 26;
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
  while (token.size() < keep && !AtEnd() && Peek() > 32) token += bytes_[pos_++];
  skip(false);
  return token;
}

std::int32_t TokenReader::ReadInteger() {
  std::string t = Token(32);
  if (t.empty()) return 0;
  std::size_t i = 0;
  bool negative = false;
  if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
  std::uint64_t value = 0;
  if (i < t.size() && t[i] == '$') {
    if (++i == t.size()) InvalidNumber();
    for (; i < t.size(); ++i) {
      int h = HexValue(t[i]);
      if (h < 0) InvalidNumber();
      value = value * 16 + static_cast<unsigned>(h);
      if (value > 0xFFFFFFFFu) InvalidNumber();
    }
  } else {
    if (i == t.size()) InvalidNumber();
    for (; i < t.size(); ++i) {
      if (!console::IsAsciiDigit(t[i])) InvalidNumber();
      value = value * 10 + static_cast<unsigned>(t[i] - '0');
      if (value > 0x7FFFFFFFu) InvalidNumber();
    }
  }
  std::uint32_t pattern = static_cast<std::uint32_t>(value);
  if (negative) pattern = 0u - pattern;
  return static_cast<std::int32_t>(pattern);
}

double TokenReader::ReadReal() {
  std::string t = Token(64);
  if (t.empty()) return 0;
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  std::size_t digitsStart = i;
  while (i < t.size() && console::IsAsciiDigit(t[i])) ++i;
  if (i == digitsStart) InvalidNumber();
  if (i < t.size() && t[i] == '.') {
    std::size_t fractionStart = ++i;
    while (i < t.size() && console::IsAsciiDigit(t[i])) ++i;
    if (i == fractionStart) InvalidNumber();
  }
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expStart = i;
    long exponent = 0;
    for (; i < t.size() && console::IsAsciiDigit(t[i]); ++i) {
      exponent = exponent * 10 + (t[i] - '0');
      if (exponent >= 64) InvalidNumber();
    }
    if (i == expStart) InvalidNumber();
  }
  if (i != t.size()) InvalidNumber();

  // from_chars does not depend on the locale and takes no "+".
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  double x = 0;
  auto [end, ec] = std::from_chars(first, t.data() + t.size(), x);
  if (end != t.data() + t.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
    InvalidNumber();
  if (ec == std::errc::result_out_of_range) x = 0;  // below any double: below the six-byte real too
  if (std::fabs(x) >= formats::Real6Limit) InvalidNumber();
  return formats::Real6ToDouble(formats::DoubleToReal6(x));
}

std::string RealText17(double x) {
  if (x == 0) return " 0.0000000000E+00";
  // glibc prints the exact decimal expansion of a double when asked for
  // enough digits (at most 767 are significant); rounding here from a
  // shorter, already rounded text would round twice.
  static char exact[1100];
  std::snprintf(exact, sizeof exact, "%.1000e", std::fabs(x));
  int digits[12];
  digits[0] = exact[0] - '0';
  for (int k = 1; k < 12; ++k) digits[k] = exact[k + 1] - '0';
  const char* e = std::strchr(exact, 'e');
  int exponent = std::atoi(e + 1);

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
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return text + tail;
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

void SetDefaultParams() {
  ParamRecord& p = ParamMemory;
  p.StoredFlag1 = p.StoredFlag2 = p.StoredFlag3 = false;
  p.NormalAttr = 23;
  p.FocusAttr = 48;
  p.TitleAttr = 31;
  p.StoredReal1 = p.StoredReal2 = p.StoredReal4 = p.StoredReal5 = p.StoredReal6 = 0;
  p.StoredReal7 = p.StoredReal8 = p.StoredReal9 = p.StoredReal10 = p.StoredReal11 = 0;
  p.StoredReal12 = p.StoredReal13 = p.StoredReal14 = p.StoredReal15 = 0;
  p.StoredReal3 = 2.5;
  p.StoredReal16 = numutil::HoursNow();
  p.StoredReal17 = p.StoredReal18 = p.StoredReal19 = 0;
  std::int32_t today = numutil::TodayDayNumber();
  p.StoredInt1 = p.StoredInt2 = p.StoredInt3 = p.StoredInt5 = today;
  // No value of its own: zero whenever the file does not supply it.
  p.StoredInt4 = 0;
  p.StoredReal20 = 0;
  p.CurrentStarNo = 60;
}

void LoadParams(bool& mustSave) {
  std::string resolved = MemoryNameValid ? console::ResolvePath(MemoryPath) : std::string();
  // Only a file that is not there is missing: one that cannot even be
  // looked at (an I/O error, a loop of links) is never replaced by defaults.
  if (MemoryNameValid && console::KindOfFile(resolved) == console::FileKind::NotAccessible) {
    Interrupted = true;
    ReportNotAccessible(MemoryPath);
    return;
  }
  if (!(MemoryNameValid && console::FileExists(MemoryPath))) {
    mustSave = true;
    ReportNotAccessible(MemoryPath);
    console::Write("faut-il le cr\202er par d\202faut ? ");
    std::uint8_t answer = 0;
    std::uint8_t key = 0;
    screenio::AskYesNo(answer, key);
    if (answer == 0 || key == console::ChEsc)
      Interrupted = true;
    else
      console::ClrScr();
    return;
  }

  // The program may write the file until it ends: it holds it, exclusively,
  // so that a second one started meanwhile says so rather than lose one of
  // the two changes. A file this user may only read is held shared: that
  // still keeps out a writer, and the save then fails as it would.
  int code = MemoryLock.Acquire(resolved, true, false);
  if (code == console::ErrAccessDenied) code = MemoryLock.Acquire(resolved, false, false);
  if (code == console::ErrFileInUse) {
    Interrupted = true;
    ReportInUse(MemoryPath);
    return;
  }

  // Read no further than the values need: the file may be of any size.
  console::BlockReader file(console::ResolvePath(MemoryPath));
  mustSave = false;
  TokenReader reader(file);
  for (const FieldRef& field : Fields(ParamMemory)) {
    if (reader.AtEnd()) continue;
    if (auto* flag = std::get_if<bool*>(&field)) {
      if ((reader.ReadInteger() & 0xFF) != 0) **flag = true;
    } else if (auto* byte = std::get_if<std::uint8_t*>(&field)) {
      **byte = static_cast<std::uint8_t>(reader.ReadInteger() & 0xFF);
    } else if (auto* integer = std::get_if<std::int32_t*>(&field)) {
      **integer = reader.ReadInteger();
    } else {
      *std::get<double*>(field) = reader.ReadReal();
    }
  }
  if (reader.AtEnd()) mustSave = true;
}

void SaveParams() {
  // A name with a character that code page 850 lacks names no file: it is
  // not made under a name of "?" either. Where no journal can be made beside
  // it, the 33 lines are written in one call on reserved space.
  console::ReplaceOptions options;
  options.lock = &MemoryLock;
  options.unjournaled = console::Unjournaled::OneWrite;
  int code = MemoryNameValid ? console::ReplaceWholeFile(console::ResolvePath(MemoryPath),
                                                         ParamFileText(ParamMemory), options)
                             : console::ErrPathNotFound;
  if (code == console::ErrDiskWrite) console::RunError(code);
  ParamIOResult = static_cast<std::int16_t>(code);
  if (code > 0) Interrupted = true;
}

}  // namespace startup
