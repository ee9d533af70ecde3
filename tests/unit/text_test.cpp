// The terminal-safe forms of a text: control bytes made visible, and the
// ASCII of a terminal outside a UTF-8 locale.
#include "console/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Text, VisibleEscapesWhatCouldSteerATerminal) {
  struct Row {
    std::string in, want;
  };
  const Row rows[] = {
      {"Véga 52°14.3′\n", "Véga 52°14.3′\n"},  // UTF-8 and the line end as they are
      {"x\x1b]2;pwned\a.txt", "x^[]2;pwned^G.txt"},
      {std::string("a\0b\tc\r", 6), "a^@b^Ic^M"},
      {"\x7f", "^?"},
      {"\xc2\x9b"
       "31m",
       "\\xC2\\x9B31m"},                 // C1 CSI, encoded in UTF-8
      {"\xff\xfe", "\\xFF\\xFE"},        // not UTF-8
      {"ab\xc3", "ab\\xC3"},             // a sequence cut at the end
      {"\xe2\x80\xb2", "\xe2\x80\xb2"},  // ′ whole
  };
  for (const Row& r : rows) EXPECT_EQ(console::Visible(r.in), r.want) << r.want;
}

TEST(Text, AsciiOutsideAUtf8Locale) {
  struct Row {
    std::string in, want;
  };
  const Row rows[] = {
      {"N 47°30.0′ W 005°12.0′", "N 47d30.0' W 005d12.0'"},
      {"corps inconnu : « Vénus »", "corps inconnu : \" Venus \""},
      {"l’œil", "l'oeil"},
      {"ÀÇÉÈÊËÎÏÔÙÛÜŸàçéèêëîïôùûüÿ", "ACEEEEIIOUUU?aceeeeiiouuuy"},
      {"Æ ß ×", "? ? ?"},
      {"σ 0.42 nm, ellipse à 1σ", "sigma 0.42 nm, ellipse a 1sigma"},
      {"—", "-"},
      {"γ² Vel", "?? Vel"},
  };
  for (const Row& r : rows) EXPECT_EQ(console::Ascii(r.in), r.want) << r.in;
  // What Visible made of control bytes stays ASCII, and readable.
  EXPECT_EQ(console::Shown("é\x1b\xff", false), "e^[\\xFF");
  EXPECT_EQ(console::Shown("é\x1b\xff", true), "é^[\\xFF");
}

}  // namespace
