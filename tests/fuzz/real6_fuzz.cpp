// The six-byte real codec.
// Decoding: every pattern gives the value (-1)^S (1 + F/2^39) 2^(E-129),
// computed here with ldexp; a pattern whose exponent byte is not 0 encodes
// back to the same six bytes.
// Encoding: a double comes back, once decoded, within half a unit in the
// last place of the six-byte real (a tie goes away from zero); magnitudes
// that round to 2^127 or more end the run with 205, NaN with 207, and
// magnitudes that round below 2^-128 give zero.
#include <cmath>

#include "formats/formats.h"
#include "fuzz_common.h"

namespace {

using formats::Real6;
using sxt_fuzz::Num;

std::string Hex(const Real6& r) {
  std::string s;
  char b[4];
  for (auto v : r) {
    std::snprintf(b, sizeof b, "%02X ", v);
    s += b;
  }
  return s;
}

// DoubleToReal6(x) into r: its error number, 0 when r holds the real.
int Convert(double x, Real6& r) {
  const console::Result<Real6> got = formats::DoubleToReal6(x);
  if (got) r = *got;
  return got.Code();
}

void Decode(const Real6& r) {
  double x = formats::Real6ToDouble(r);
  if (r[0] == 0) {
    SXT_CHECK(x == 0 && !std::signbit(x), Hex(r) + "-> " + Num(x));
    return;
  }
  std::uint64_t f = 0;
  for (int i = 5; i >= 1; --i) f = f << 8 | r[i];
  const bool negative = (f >> 39) & 1;
  f &= (std::uint64_t{1} << 39) - 1;
  double expected = std::ldexp(1.0 + std::ldexp(static_cast<double>(f), -39), r[0] - 129);
  if (negative) expected = -expected;
  SXT_CHECK(x == expected, Hex(r) + "-> " + Num(x) + ", expected " + Num(expected));

  Real6 back{};
  int code = -1;
  sxt_fuzz::Outcome o = sxt_fuzz::Run([&] { code = Convert(x, back); });
  SXT_CHECK(o.returned && code == 0, Hex(r) + "did not encode back");
  SXT_CHECK(back == r, Hex(r) + "-> " + Num(x) + "-> " + Hex(back));
}

void Encode(double x) {
  Real6 r{};
  int code = -1;
  // The conversion never ends the run: a failure is its value.
  sxt_fuzz::Outcome o = sxt_fuzz::Run([&] { code = Convert(x, r); });
  SXT_CHECK(o.returned, Num(x) + " ended the run with " + std::to_string(o.exitCode));
  if (std::isnan(x)) {
    SXT_CHECK(code == 207, "NaN gave " + std::to_string(code));
    return;
  }
  const double a = std::fabs(x);
  // The six-byte real nearest to |x|, worked out on its own terms: with
  // 2^k <= a < 2^(k+1), the step is 2^(k-39).
  int k = 0;
  if (a >= 0x1p-140 && !std::isinf(a)) k = std::ilogb(a);
  const double step = std::ldexp(1.0, k - 39);
  double nearest = std::isinf(a) ? a : std::floor(a / step) * step;  // exact: a / step < 2^40
  if (!std::isinf(a) && a - nearest >= step / 2) nearest += step;    // the tie goes up
  const bool overflow = nearest >= 0x1p127;
  const bool underflow = a < 0x1p-140 || nearest < 0x1p-128;

  if (overflow) {
    SXT_CHECK(code == 205, Num(x) + " gave error " + std::to_string(code));
    return;
  }
  SXT_CHECK(code == 0, Num(x) + " failed with " + std::to_string(code));
  if (underflow) {
    SXT_CHECK(r == Real6{}, Num(x) + " -> " + Hex(r) + ", expected zero");
    return;
  }
  const double back = formats::Real6ToDouble(r);
  SXT_CHECK(std::fabs(back) == nearest && std::signbit(back) == std::signbit(x),
            Num(x) + " -> " + Hex(r) + "-> " + Num(back) + ", nearest " + Num(nearest));
  // Within half a step, exactly, and the same once more through the codec.
  SXT_CHECK(std::fabs(back - x) <= step / 2, Num(x) + " -> " + Num(back));
  Real6 again{};
  SXT_CHECK(Convert(back, again) == 0 && again == r, Num(back) + " does not encode to itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sxt_test::ScriptedPlatform machine;
  console::Install(machine);
  sxt_fuzz::Input in(data, size);
  while (in.Left() > 0) {
    switch (in.Byte() % 3) {
      case 0: {  // six bytes as a file holds them
        Real6 r{};
        for (auto& b : r) b = in.Byte();
        Decode(r);
        break;
      }
      case 1:  // any double, bit for bit
        Encode(in.AnyDouble());
        break;
      default: {  // a double near the six-byte real's range: 53 bits, exponent -140..130
        std::uint64_t mantissa = in.Bytes(7) & ((std::uint64_t{1} << 53) - 1);
        int exp2 = static_cast<int>(in.Byte()) - 140 + (in.Byte() & 0x0F);
        double x = std::ldexp(static_cast<double>(mantissa), exp2 - 52);
        if (in.Byte() & 1) x = -x;
        Encode(x);
        break;
      }
    }
  }
  return 0;
}
