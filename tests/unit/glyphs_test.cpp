#include "console/glyphs.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cp850.h"

namespace {

using console::AsciiFallback;
using console::GlyphUtf8;
using console::VisibleText;

// A terminal without Unicode still shows every byte as one printable ASCII
// cell; a line-drawing letter is one of the VT100 set's.
TEST(Glyphs, EveryByteHasAPrintableAsciiFallback) {
  const std::string vt100Letters = "`afgjklmnopqrstuvwxyz{|}~+,-.0hi";
  for (int b = 0; b < 256; ++b) {
    auto g = AsciiFallback(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(g.ch >= 0x20 && g.ch < 0x7F) << "byte " << b;
    if (g.acs) {
      EXPECT_NE(vt100Letters.find(g.acs), std::string::npos) << "byte " << b;
    }
  }
}

TEST(Glyphs, AsciiFallbackByKind) {
  struct Row {
    int byte;
    char ch, acs;
  };
  const Row rows[] = {
      {'A', 'A', 0},    {0x00, ' ', 0},   {0xFF, ' ', 0},  // letters, blanks (0xFF: no-break space)
      {0x82, 'e', 0},   {0x90, 'E', 0},   {0xA4, 'n', 0},  // accented letters: the base letter
      {0xC4, '-', 'q'}, {0xCD, '-', 'q'}, {0xB3, '|', 'x'},  // single and double lines alike
      {0xBA, '|', 'x'}, {0xDA, '+', 'l'}, {0xC9, '+', 'l'},  // corners
      {0xC5, '+', 'n'}, {0xCA, '+', 'v'}, {0xB4, '+', 'u'},  // crossings and tees
      {0xB0, '#', 'a'}, {0xDB, '#', '0'}, {0xFE, '#', 0},    // shades and blocks
      {0x1A, '>', '+'}, {0x1B, '<', ','}, {0x18, '^', '-'},  // arrows
      {0x10, '>', 0},   {0x04, '*', '`'}, {0x07, '*', '~'},  // triangles, diamond, bullet
      {0xF0, '-', 0},   {0x9F, 'f', 0},   {0x7F, '^', 0},    // soft hyphen, florin, house
  };
  for (const Row& r : rows) {
    auto g = AsciiFallback(static_cast<std::uint8_t>(r.byte));
    EXPECT_EQ(g.ch, r.ch) << "byte 0x" << std::hex << r.byte;
    EXPECT_EQ(g.acs, r.acs) << "byte 0x" << std::hex << r.byte;
  }
}

// The UTF-8 table gives the same bytes as the code page's own encoder.
TEST(Glyphs, Utf8TableMatchesTheCodePage) {
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(std::string(GlyphUtf8(static_cast<std::uint8_t>(b))), console::GlyphsToUtf8(one))
        << "byte " << b;
  }
  EXPECT_EQ(GlyphUtf8(0xC4), "\u2500");
  EXPECT_EQ(GlyphUtf8(0x00), " ");
}

TEST(Glyphs, VisibleTextShowsControlBytes) {
  struct Row {
    std::string in, want;
  };
  const Row rows[] = {
      {"xterm-256color", "xterm-256color"},
      {"x\x1b]2;pwned\a", "x^[]2;pwned^G"},
      {std::string("a\0b", 3), "a^@b"},
      {"\x7f\x9b\xff", "^?\\x9B\\xFF"},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(VisibleText(r.in), r.want) << r.want;
}

}  // namespace
