#include <cmath>
#include <cstdint>

#include "console/console.h"
#include "console/result.h"
#include "formats/formats.h"

namespace formats {

namespace {
constexpr int Bias = 129;
constexpr int FractionBits = 39;
constexpr std::uint64_t Hidden = std::uint64_t{1} << FractionBits;
}  // namespace

double Real6ToDouble(const Real6& r) {
  if (r[0] == 0) return 0.0;
  std::uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = fraction << 8 | r[i];
  bool negative = (fraction >> FractionBits) & 1;
  fraction &= Hidden - 1;
  // 40 significant bits and an exponent from -128 to 126: always exact in a double.
  double magnitude = std::ldexp(static_cast<double>(Hidden | fraction), r[0] - Bias - FractionBits);
  return negative ? -magnitude : magnitude;
}

console::Result<Real6> DoubleToReal6(double x) {
  constexpr console::Failure Overflow{console::ErrFloatOverflow, 0};
  Real6 r{};
  if (std::isnan(x)) return console::Failure{console::ErrInvalidFloatOp, 0};
  if (x == 0) return r;
  if (std::isinf(x)) return Overflow;

  bool negative = x < 0;
  int exp2 = 0;
  // |x| = m * 2^exp2 with 0.5 <= m < 1; as a 53-bit integer, |x| = bits * 2^(exp2 - 53).
  double m = std::frexp(std::fabs(x), &exp2);
  auto bits = static_cast<std::uint64_t>(std::ldexp(m, 53));

  // Keep the top 40 bits; the 13 below decide, a half going up (away from zero).
  constexpr int Dropped = 53 - (FractionBits + 1);
  std::uint64_t kept = bits >> Dropped;
  if ((bits >> (Dropped - 1)) & 1) ++kept;
  int k = exp2 - 1;  // |x| = (kept / 2^39) * 2^k, 1 <= kept / 2^39 <= 2
  if (kept == Hidden << 1) {
    kept = Hidden;
    ++k;
  }

  int e = k + Bias;
  if (e < 1) return r;
  if (e > 255) return Overflow;

  std::uint64_t fraction = kept - Hidden;
  if (negative) fraction |= Hidden;  // the sign sits just above the fraction: bit 7 of byte 5
  r[0] = static_cast<std::uint8_t>(e);
  for (int i = 1; i <= 5; ++i) {
    r[i] = static_cast<std::uint8_t>(fraction);
    fraction >>= 8;
  }
  return r;
}

}  // namespace formats
