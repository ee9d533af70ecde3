// Counted strings and the fixed-point text of the listing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "formats/formats.h"

namespace {

TEST(CountedString, StoreKeepsTheBytesAfterTheText) {
  std::uint8_t field[17];
  formats::StoreCountedString("ABCDEFGHIJKLMNOP", field, 16);
  formats::StoreCountedString("Vega\x82s", field, 16);
  EXPECT_EQ(field[0], 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field + 1), 16), "Vega\x82sGHIJKLMNOP");
  EXPECT_EQ(formats::CountedText(field, 16), "Vega\x82s");

  formats::StoreCountedString("", field, 16);
  EXPECT_EQ(field[0], 0);
  EXPECT_EQ(field[1], 'V');
  EXPECT_EQ(formats::CountedText(field, 16), "");
}

TEST(CountedString, LongTextIsCutToTheField) {
  std::uint8_t field[18];
  field[17] = 0xEE;
  formats::StoreCountedString("ABCDEFGHIJKLMNOPQRST", field, 16);
  EXPECT_EQ(field[0], 16);
  EXPECT_EQ(formats::CountedText(field, 16), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(field[17], 0xEE) << "wrote past the field";

  field[0] = 200;  // a length byte beyond the maximum
  EXPECT_EQ(formats::CountedText(field, 16), "ABCDEFGHIJKLMNOP");
}

struct FixedCase {
  double x;
  int width, decimals;
  std::string text;
};

const FixedCase FixedCases[] = {
    {0, 8, 4, "  0.0000"},
    {12.3456, 8, 4, " 12.3456"},
    {-45.5, 8, 4, "-45.5000"},
    {359.99996, 8, 4, "360.0000"},
    {1.23456, 8, 4, "  1.2346"},
    {-123.4567, 8, 4, "-123.4567"},
    {-0.00004, 8, 4, " -0.0000"},
    {0.00006, 8, 4, "  0.0001"},
    {-0.00001, 0, 4, "-0.0000"},
    {0, 8, 0, "       0"},
    {-0.0, 3, 1, "0.0"},
    // Exact halves in binary go away from zero; values just under a half go down.
    {0.125, 0, 2, "0.13"},
    {-0.125, 0, 2, "-0.13"},
    {2.5, 0, 0, "3"},
    {0.5, 0, 0, "1"},
    {0.4999999999999999, 0, 0, "0"},
    {1.00005, 0, 4, "1.0001"},                 // the double lies above the half
    {2.00005, 0, 4, "2.0000"},                 // the double lies below it
    {9.99999999995, 0, 11, "10.00000000000"},  // 12 digits: the 11th rounds up
    // No more than 11 significant digits; the places beyond are zeros.
    {123456789.123456, 0, 4, "123456789.1200"},
    {0.123456789015, 0, 11, "0.12345678901"},
    {1.234567890123e-3, 0, 11, "0.00123456789"},
    {99999999999.5, 0, 0, "100000000000"},
    {99999999999.5, 0, 3, "100000000000.000"},
    {12345678901234.5, 0, 2, "12345678901000.00"},
    {123456789015.0, 0, 0, "123456789020"},  // a tie at the 11th digit
    {-123456789025.0, 0, 1, "-123456789030.0"},
    {1.7014118346046923e38, 0, 1, "170141183460000000000000000000000000000.0"},
    {0x1p128, 0, 0, "340282366920000000000000000000000000000"},
    {-1e300, 0, 0, "-1" + std::string(300, '0')},
    {4e-12, 0, 11, "0.00000000000"},
    {6e-12, 0, 11, "0.00000000001"},
    {1e-300, 0, 11, "0.00000000000"},
    {7, 12, 11, "7.00000000000"},
    {42, 1, 0, "42"},
    {42, -5, 0, "42"},
};

TEST(RealFixedText, Cases) {
  for (const FixedCase& c : FixedCases)
    EXPECT_EQ(formats::RealFixedText(c.x, c.width, c.decimals), c.text)
        << std::hexfloat << c.x << std::defaultfloat << " (" << c.x << ") width " << c.width
        << " decimals " << c.decimals;
}

// The rule applied to the double's exact decimal expansion (which the C
// library prints exactly when asked for enough places).
std::string Oracle(double x, int width, int decimals) {
  static char buf[1500];
  std::snprintf(buf, sizeof buf, "%.1100f", std::fabs(x));
  std::string text = buf;
  std::size_t point = text.find('.');
  std::string digits = text.substr(0, point) + text.substr(point + 1);
  int intLen = static_cast<int>(point);
  int first = static_cast<int>(digits.find_first_not_of('0'));
  std::string kept(static_cast<std::size_t>(intLen + decimals), '0');
  if (first >= 0) {
    int cut = std::min(first + 10, intLen + decimals - 1);  // last digit kept
    for (int i = 0; i <= cut; ++i)
      kept[static_cast<std::size_t>(i)] = digits[static_cast<std::size_t>(i)];
    if (digits[static_cast<std::size_t>(cut + 1)] >= '5') {
      int i = cut;
      while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9')
        kept[static_cast<std::size_t>(i--)] = '0';
      if (i >= 0)
        ++kept[static_cast<std::size_t>(i)];
      else {
        kept.insert(kept.begin(), '1');
        ++intLen;
      }
    }
  }
  std::string intPart = kept.substr(0, static_cast<std::size_t>(intLen));
  intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size() - 1));
  std::string out = (x < 0 ? "-" : "") + intPart;
  if (decimals > 0) out += "." + kept.substr(static_cast<std::size_t>(intLen));
  if (static_cast<int>(out.size()) < width)
    out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

TEST(RealFixedText, RandomValuesAgainstExactExpansion) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> exponent(-14, 45);
  for (int i = 0; i < 100000; ++i) {
    int decimals = static_cast<int>(rng() % 12);
    double x;
    switch (i % 3) {
      case 0:  // any magnitude
        x = std::pow(10.0, exponent(rng));
        break;
      case 1: {  // the nearest double to a decimal half-way point
        double scale = std::pow(10.0, static_cast<double>(rng() % 12));
        x = (static_cast<double>(rng() % 100000000000) + 0.5) / scale;
        break;
      }
      default:  // exact binary fractions and integers, many of them decimal halves
        x = std::ldexp(static_cast<double>(rng() % (std::uint64_t{1} << (rng() % 54))),
                       -static_cast<int>(rng() % 40));
    }
    if (rng() % 2) x = -x;
    ASSERT_EQ(formats::RealFixedText(x, 8, decimals), Oracle(x, 8, decimals))
        << std::hexfloat << x << std::defaultfloat << " (" << x << ") decimals " << decimals;
  }
}

}  // namespace
