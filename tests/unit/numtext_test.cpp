// Number text: padding, the fixed-decimal formatters and the field reader.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "screenio/screenio.h"
#include "support/scripted_fixture.h"

namespace {

using sxt_test::ExitCodeOf;
using sxt_test::ScriptedTest;

// A number's text, or the error it fails with.
std::string TextOf(const console::Result<std::string>& r) {
  return r ? *r : "error " + std::to_string(r.Code());
}

class NumberTextTest : public ScriptedTest {};

TEST_F(NumberTextTest, PadLeft) {
  struct Case {
    std::string s;
    std::uint8_t w;
    char fill;
    std::string expected;
  };
  const Case cases[] = {
      {"abc", 5, '*', "**abc"},
      {"abcdef", 4, ' ', "cdef"},
      {"abc", 0, ' ', ""},
      {"abc", 3, ' ', "abc"},
      {"", 2, '0', "00"},
      // The fill and the text together are cut to 255 before the last w are taken.
      {std::string(245, 'x') + "12345", 10, '-', "xxxxx"},
      {std::string(255, 'x'), 1, ' ', ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(screenio::PadLeft(c.s, c.w, c.fill), c.expected)
        << "PadLeft(\"" << c.s << "\", " << int(c.w) << ", '" << c.fill << "')";
}

TEST_F(NumberTextTest, Formatters) {
  enum Fn { Fixed, FixedWidth, Signed, SignedWidth };
  struct Case {
    Fn fn;
    double x;
    std::uint8_t w, d;
    std::string expected;
  };
  const Case cases[] = {
      {SignedWidth, 45.5, 8, 4, "+45.5000"},
      {SignedWidth, 5, 8, 4, " +5.0000"},
      {SignedWidth, -0.5, 8, 4, " -0.5000"},
      {SignedWidth, 0, 8, 4, " +0.0000"},
      {SignedWidth, -90, 8, 4, "-90.0000"},
      {SignedWidth, -2, 8, 4, " -2.0000"},
      {SignedWidth, 100, 8, 4, "+100.0000"},
      {FixedWidth, 12.3, 8, 4, " 12.3000"},
      {FixedWidth, 360, 8, 4, "360.0000"},
      {FixedWidth, 7, 2, 0, " 7"},
      {FixedWidth, 48, 3, 0, " 48"},
      {FixedWidth, 1234.5, 3, 0, "1235"},
      {FixedWidth, -5, 8, 4, " -5.0000"},
      {FixedWidth, 5, 0, 0, "5"},
      {Fixed, 1.94, 0, 1, "1.9"},
      {Fixed, 1.96, 0, 1, "2.0"},
      {Fixed, 45.99994, 0, 4, "45.9999"},
      {Fixed, 45.99996, 0, 4, "46.0000"},
      {Fixed, 9.99996, 0, 4, "10.0000"},
      {Fixed, -0.04, 0, 1, "-0.0"},
      {Fixed, 0.05, 0, 2, "0.05"},
      {Fixed, -0.00001, 0, 4, "-0.0000"},
      {Fixed, -0.00001, 0, 0, "0"},
      {Fixed, 2.5, 0, 0, "3"},
      {Fixed, -2.5, 0, 0, "-3"},
      {Fixed, -0.4, 0, 0, "0"},
      {Fixed, 0.5, 0, 0, "1"},
      {Fixed, 0.123456789, 0, 9, "0.123456789"},
      {Fixed, 2147483647.4, 0, 0, "2147483647"},
      {Fixed, -2147483647.0, 0, 2, "-2147483647.00"},
      // A carry out of the largest integer part gives its true digits.
      {Fixed, 2147483647.99999, 0, 4, "2147483648.0000"},
      {Signed, -0.04, 0, 1, "-0.0"},
      {Signed, 0, 0, 2, "+0.00"},
      {Signed, 3.25, 0, 1, "+3.3"},
      {Signed, -3.25, 0, 1, "-3.3"},
      {Signed, 1234.5, 0, 0, "+1235"},
  };
  for (const Case& c : cases) {
    console::Result<std::string> got = std::string();
    switch (c.fn) {
      case Fixed:
        got = screenio::FormatFixed(c.x, c.d);
        break;
      case FixedWidth:
        got = screenio::FormatFixedWidth(c.x, c.w, c.d);
        break;
      case Signed:
        got = screenio::FormatSigned(c.x, c.d);
        break;
      case SignedWidth:
        got = screenio::FormatSignedWidth(c.x, c.w, c.d);
        break;
    }
    EXPECT_EQ(TextOf(got), c.expected)
        << "fn " << c.fn << " x " << c.x << " w " << int(c.w) << " d " << int(c.d);
  }
}

// Beyond the range a formatter fails with 207 and leaves the run going: the
// program that meets the failure ends it (staredit_test shows the report).
TEST_F(NumberTextTest, FormatterRangeFailsWith207) {
  struct Case {
    double x;
    std::uint8_t d;
  };
  const Case cases[] = {
      {2147483648.0, 4},
      {-2147483648.0, 1},
      {2147483647.5, 0},  // rounds to 2^31
      {-2147483648.4, 0},
      {1e300, 2},
      {std::numeric_limits<double>::quiet_NaN(), 2},
      {std::numeric_limits<double>::infinity(), 0},
      {1.5, 10},
  };
  for (const Case& c : cases) {
    std::string fixed, sign;
    EXPECT_EQ(ExitCodeOf([&] {
                fixed = TextOf(screenio::FormatFixedWidth(c.x, 8, c.d));
                sign = TextOf(screenio::FormatSignedWidth(c.x, 8, c.d));
              }),
              -1)
        << "x " << c.x << " d " << int(c.d);
    EXPECT_EQ(fixed, "error 207") << "x " << c.x << " d " << int(c.d);
    EXPECT_EQ(sign, "error 207") << "x " << c.x << " d " << int(c.d);
  }
}

TEST_F(NumberTextTest, YesNoText) {
  EXPECT_EQ(screenio::YesNoText(1), "Oui");
  EXPECT_EQ(screenio::YesNoText(255), "Oui");
  EXPECT_EQ(screenio::YesNoText(0), "Non");
}

TEST_F(NumberTextTest, ParseNumber) {
  struct Case {
    std::string s;
    double expected;
  };
  const Case cases[] = {
      {"+45.5000", 45.5},
      {" -0.5000", -0.5},
      {"-16.2500", -16.25},
      {" 12.3000", 12.3},
      {"+90.0000", 90},
      {"360.0000", 360},
      {"99", 99},
      {"255", 255},
      {"12a.5", 12},
      {"12.34.5", 12.34},
      {"1 000", 1},
      {"5-", 5},
      {"- 5", -5},
      {"+-5", -5},
      {".5", 0.5},
      {"-.5", -0.5},
      {".", 0},
      {"", 0},
      {"   ", 0},
      {"abc-", 0},
      {"1e3", 1},
      {"x-y7.25", -7.25},
      {"7-.5", 7},
      {"\x82"
       "3",
       3},  // a CP850 letter is skipped like any other
      {"45.1235", 45.1235},
      // Digits past the ninth fraction digit keep their weight.
      {"0.1234567891234", 0.1234567891234},
      {"1." + std::string(200, '0') + "1", 1},
      {"170000000000000000000000000000000000000", 1.7e38},
      {"170141183460314489226776631181521715200", (2.0 - 0x1p-39) * 0x1p126},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(screenio::ParseNumber(c.s).Value(), c.expected) << "\"" << c.s << "\"";
}

TEST_F(NumberTextTest, ParsedZeroIsPlainZero) {
  for (const char* s : {"-0", "-0.000", "-.", "- 0"})
    EXPECT_FALSE(std::signbit(screenio::ParseNumber(s).Value())) << "\"" << s << "\"";
}

TEST_F(NumberTextTest, ParseBeyondTheRealRangeFailsWith205) {
  for (std::string s : {std::string("170141183460469231731687303715884105728"),
                        "1" + std::string(39, '0'), "-" + std::string(60, '9') + ".5"}) {
    int code = 0;
    EXPECT_EQ(ExitCodeOf([&] { code = screenio::ParseNumber(s).Code(); }), -1) << s;
    EXPECT_EQ(code, 205) << s;
  }
}

}  // namespace
