// The six-byte real both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "formats/formats.h"
#include "support/exit_code.h"
#include "support/scripted.h"

namespace {

using formats::Real6;

std::string Hex(const Real6& r) {
  char text[20];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", r[0], r[1], r[2], r[3], r[4],
                r[5]);
  return text;
}

// The bytes DoubleToReal6(x) gives, or the error it fails with.
std::string HexOf(double x) {
  const console::Result<Real6> r = formats::DoubleToReal6(x);
  return r ? Hex(*r) : "error " + std::to_string(r.Code());
}

struct Exact {
  double value;
  Real6 bytes;
};

// Values that a Real6 holds exactly: each way gives the other.
const Exact ExactCases[] = {
    {0.0, {0x00, 0, 0, 0, 0, 0}},
    {1.0, {0x81, 0, 0, 0, 0, 0x00}},
    {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
    {0.5, {0x80, 0, 0, 0, 0, 0x00}},
    {2.5, {0x82, 0, 0, 0, 0, 0x20}},
    {10.0, {0x84, 0, 0, 0, 0, 0x20}},
    {90.0, {0x87, 0, 0, 0, 0, 0x34}},
    {-90.0, {0x87, 0, 0, 0, 0, 0xB4}},
    {360.0, {0x89, 0, 0, 0, 0, 0x34}},
    {365.25, {0x89, 0, 0, 0, 0xA0, 0x36}},
    {2 - 0x1p-39, {0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    {(2 - 0x1p-39) * 0x1p126, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    {-(2 - 0x1p-39) * 0x1p126, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {0x1p-128, {0x01, 0, 0, 0, 0, 0x00}},
    {1 + 0x1p-39, {0x81, 0x01, 0, 0, 0, 0x00}},
};

TEST(Real6, ExactValuesBothWays) {
  for (const Exact& c : ExactCases) {
    EXPECT_EQ(HexOf(c.value), Hex(c.bytes)) << "value " << c.value;
    EXPECT_EQ(formats::Real6ToDouble(c.bytes), c.value) << "bytes " << Hex(c.bytes);
  }
}

TEST(Real6, ExponentZeroIsZeroWhateverTheFraction) {
  EXPECT_EQ(formats::Real6ToDouble({0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}), 0.0);
}

struct Rounded {
  double value;
  Real6 bytes;
  const char* what;
};

const Rounded RoundedCases[] = {
    {0.7, {0x80, 0x33, 0x33, 0x33, 0x33, 0x33}, "0.7"},
    {-0.0, {0, 0, 0, 0, 0, 0}, "minus zero"},
    {1 + 0x1p-40, {0x81, 0x01, 0, 0, 0, 0x00}, "half-way goes up"},
    {-(1 + 0x1p-40), {0x81, 0x01, 0, 0, 0, 0x80}, "negative half-way goes away from zero"},
    {1 + 0x1p-40 - 0x1p-52, {0x81, 0, 0, 0, 0, 0x00}, "just under half-way goes down"},
    {1 + 0x1p-39 + 0x1p-40, {0x81, 0x02, 0, 0, 0, 0x00}, "half-way from an odd neighbour"},
    {2 - 0x1p-40, {0x82, 0, 0, 0, 0, 0x00}, "carry into the exponent"},
    {0x1p-130, {0, 0, 0, 0, 0, 0}, "underflow to zero"},
    {0x1p-129 * (2 - 0x1p-40), {0x01, 0, 0, 0, 0, 0x00}, "rounds up to the smallest"},
    {0x1p-129 * (2 - 0x1p-39), {0, 0, 0, 0, 0, 0}, "just under the smallest"},
    {5e-324, {0, 0, 0, 0, 0, 0}, "subnormal double"},
};

TEST(Real6, RoundingToFortyBits) {
  for (const Rounded& c : RoundedCases) EXPECT_EQ(HexOf(c.value), Hex(c.bytes)) << c.what;
}

// Beyond the range the conversion fails with the run-time error's number
// (205 overflow, 207 for a NaN) and leaves the run going: the program that
// meets the failure ends it.
TEST(Real6, OutOfRangeFailsWithoutEndingTheRun) {
  const struct {
    double x;
    int code;  // 0: a real
  } cases[] = {
      {0x1p127, 205},  {-0x1p127, 205},  {(2 - 0x1p-40) * 0x1p126, 205}, {1e300, 205},
      {INFINITY, 205}, {-INFINITY, 205}, {(2 - 0x1p-39) * 0x1p126, 0},   {NAN, 207},
  };
  for (const auto& c : cases) {
    int code = -1;
    EXPECT_EQ(sxt_test::ExitCodeOnAMachine([&] { code = formats::DoubleToReal6(c.x).Code(); }), -1)
        << c.x;
    EXPECT_EQ(code, c.code) << c.x;
  }
}

// Every Real6 survives the round trip, and a double becomes its nearest
// Real6, a tie the one of larger magnitude.
TEST(Real6, RandomValuesAgainstExactArithmetic) {
  std::mt19937_64 rng(20240607);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = rng();
    Real6 r;
    for (int b = 0; b < 6; ++b) r[b] = static_cast<std::uint8_t>(bits >> (8 * b));
    if (r[0] == 0) r[0] = 1;
    double v = formats::Real6ToDouble(r);
    ASSERT_EQ(HexOf(v), Hex(r)) << "value " << v;

    // A double of up to 53 bits near v, half of them exactly half-way.
    double x = v + std::ldexp(static_cast<double>(rng() % 2 ? 1 : -1),
                              std::ilogb(v) - 40 - static_cast<int>(rng() % 2 ? 0 : rng() % 13));
    if (std::fabs(x) >= 0x1p127 - 0x1p86 || std::fabs(x) < 0x1p-128) continue;
    double y = formats::Real6ToDouble(formats::DoubleToReal6(x).Value());
    double half = std::ldexp(1.0, std::ilogb(x) - 40);
    double err = std::fabs(y - x);  // exact: x and y are this close
    ASSERT_TRUE(err < half || (err == half && std::fabs(y) > std::fabs(x)))
        << std::hexfloat << "x " << x << " gave " << y;
  }
}

}  // namespace
