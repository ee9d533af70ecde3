#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/formats.h"

namespace formats {

void StoreCountedString(std::string_view text, std::uint8_t* field, int n) {
  std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(n));
  field[0] = static_cast<std::uint8_t>(length);
  std::memcpy(field + 1, text.data(), length);
}

void StoreStarName(StarRecord& r, std::string_view cp850) {
  std::string padded(cp850.substr(0, StarNameMax));
  padded.resize(StarNameMax, ' ');
  StoreCountedString(padded, r.Name, StarNameMax);
}

std::string CountedText(const std::uint8_t* field, int n) {
  std::size_t length = std::min<std::size_t>(field[0], static_cast<std::size_t>(n));
  return std::string(reinterpret_cast<const char*>(field + 1), length);
}

namespace {

__extension__ typedef unsigned __int128 U128;

constexpr int MaxDecimals = 11;
constexpr int MaxSignificant = 11;
constexpr std::uint64_t Limit = 100'000'000'000;  // 10^11: the first 12-digit count

constexpr U128 Pow10(int k) {
  U128 p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

struct Pow10Table {
  U128 v[39];
  constexpr Pow10Table() : v{} {
    for (int k = 0; k < 39; ++k) v[k] = Pow10(k);
  }
};
constexpr Pow10Table Pow10s;

// bits * 2^exp2 / 10^s rounded half up. The caller keeps every intermediate
// below 2^128: |x| in [2^-40, 2^128) and s within a few places of the value's
// eleventh significant digit (or of the decimals).
U128 RoundScaled(std::uint64_t bits, int exp2, int s) {
  U128 a = bits;
  int shift = 0;
  if (exp2 >= 0)
    a <<= exp2;
  else
    shift = -exp2;
  if (s < 0) a *= Pow10s.v[-s];
  if (s <= 0) {
    if (shift == 0) return a;
    U128 q = a >> shift;
    U128 r = a & ((U128{1} << shift) - 1);
    if (r >= U128{1} << (shift - 1)) ++q;
    return q;
  }
  U128 d = Pow10s.v[s] << shift;
  U128 q = a / d;
  U128 r = a % d;
  if (r >= d - r) ++q;
  return q;
}

// For |x| >= 2^128 (an integer beyond the six-byte real's range): the exact
// decimal digits, then the first 11 rounded half up.
void RoundHuge(std::uint64_t bits, int exp2, std::uint64_t& n, int& s) {
  // Little-endian 32-bit limbs of bits << exp2.
  std::vector<std::uint32_t> limbs(static_cast<std::size_t>((53 + exp2) / 32 + 2), 0);
  int word = exp2 / 32, bit = exp2 % 32;
  U128 shifted = static_cast<U128>(bits) << bit;
  for (int i = 0; i < 3; ++i)
    limbs[static_cast<std::size_t>(word + i)] |= static_cast<std::uint32_t>(shifted >> (32 * i));

  std::string digits;  // least significant first
  while (!limbs.empty()) {
    std::uint64_t rem = 0;
    for (std::size_t i = limbs.size(); i-- > 0;) {
      std::uint64_t cur = rem << 32 | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(cur / 1'000'000'000);
      rem = cur % 1'000'000'000;
    }
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    for (int i = 0; i < 9; ++i, rem /= 10) digits += static_cast<char>('0' + rem % 10);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::reverse(digits.begin(), digits.end());

  n = 0;
  for (int i = 0; i < MaxSignificant; ++i)
    n = n * 10 + static_cast<std::uint64_t>(digits[static_cast<std::size_t>(i)] - '0');
  if (digits[MaxSignificant] >= '5') ++n;
  s = static_cast<int>(digits.size()) - MaxSignificant;
  if (n >= Limit) {
    n /= 10;
    ++s;
  }
}

// |x| rounded as the listing shows it: n * 10^s with s >= -decimals and n < 10^11.
void RoundForText(double magnitude, int decimals, std::uint64_t& n, int& s) {
  if (magnitude < 0x1p-40) {  // under half a unit of the 11th decimal
    n = 0;
    s = -decimals;
    return;
  }
  // magnitude = bits * 2^exp2, 2^52 <= bits < 2^53 (a normal double: it is at least 2^-40)
  auto raw = std::bit_cast<std::uint64_t>(magnitude);
  std::uint64_t bits = (raw & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  int exp2 = static_cast<int>(raw >> 52) - 1075;
  if (magnitude >= 0x1p128) {
    RoundHuge(bits, exp2, n, s);
    return;
  }
  // The decimal exponent of the leading digit is lower or lower + 1, where
  // lower = floor(log10(2) * (exp2 + 52)) (exact for the binary exponents here).
  int lower = ((exp2 + 52) * 78913) >> 18;
  s = std::max(-decimals, lower - (MaxSignificant - 1));
  U128 q = RoundScaled(bits, exp2, s);
  while (q >= Limit) {  // more than 11 digits: round the exact value again, one place coarser
    ++s;
    q = RoundScaled(bits, exp2, s);
  }
  n = static_cast<std::uint64_t>(q);
}

// Writes the decimal digits of v ending just before `end`; returns the first.
char* WriteDigits(std::uint64_t v, char* end) {
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return end;
}

constexpr std::uint64_t Pow10u64[] = {
    1,         10,         100,         1'000,         10'000,         100'000,
    1'000'000, 10'000'000, 100'000'000, 1'000'000'000, 10'000'000'000, 100'000'000'000};

std::string Padded(const char* text, std::size_t length, int width) {
  std::size_t total = std::max(length, static_cast<std::size_t>(std::max(width, 0)));
  std::string out(total, ' ');
  std::memcpy(out.data() + (total - length), text, length);
  return out;
}

}  // namespace

std::string RealFixedText(double x, int width, int decimals) {
  decimals = std::clamp(decimals, 0, MaxDecimals);
  if (!std::isfinite(x)) {
    std::string_view word = std::isnan(x) ? "NAN" : x < 0 ? "-INF" : "INF";
    return Padded(word.data(), word.size(), width);
  }

  std::uint64_t n = 0;
  int s = 0;
  RoundForText(std::fabs(x), decimals, n, s);

  // Sign, up to 309 integer digits, point, up to 11 decimals.
  char buf[340];
  char* p = buf;
  if (x < 0) *p++ = '-';
  if (s >= 0) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* first = WriteDigits(n, end);
    std::memcpy(p, first, static_cast<std::size_t>(end - first));
    p += end - first;
    if (n != 0) {
      std::memset(p, '0', static_cast<std::size_t>(s));
      p += s;
    }
    if (decimals > 0) {
      *p++ = '.';
      std::memset(p, '0', static_cast<std::size_t>(decimals));
      p += decimals;
    }
  } else {
    int places = -s;  // 1 .. decimals
    std::uint64_t intPart = n / Pow10u64[places];
    std::uint64_t fracPart = n % Pow10u64[places];
    char digits[24];
    char* end = digits + sizeof digits;
    char* first = WriteDigits(intPart, end);
    std::memcpy(p, first, static_cast<std::size_t>(end - first));
    p += end - first;
    *p++ = '.';
    for (int i = places - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + fracPart % 10);
      fracPart /= 10;
    }
    p += places;
    std::memset(p, '0', static_cast<std::size_t>(decimals - places));
    p += decimals - places;
  }
  return Padded(buf, static_cast<std::size_t>(p - buf), width);
}

}  // namespace formats
