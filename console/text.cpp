#include "console/text.h"

#include "console/cp850.h"

namespace console {

namespace {

// U+00C0 to U+00FF as ASCII letters of the same case without the accent;
// "?" where the letter has no such likeness (Æ, Ð, ß, ...) or is not a letter.
constexpr std::string_view Latin1Letters =
    "AAAAAA?CEEEEIIII?NOOOOO??UUUUY??"
    "aaaaaa?ceeeeiiii?nooooo??uuuuy?y";
static_assert(Latin1Letters.size() == 64);

}  // namespace

char Latin1Letter(char32_t c) {
  if (c < 0xC0 || c > 0xFF) return 0;
  const char a = Latin1Letters[c - 0xC0];
  return a == '?' ? 0 : a;
}

std::string Ascii(std::string_view s) {
  std::string out;
  ForEachUtf8(s, [&](char32_t c, std::string_view) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == U'\u00b0') {
      out += 'd';
    } else if (c == U'\u2032' || c == U'\u2019') {
      out += '\'';
    } else if (c == U'\u00ab' || c == U'\u00bb') {
      out += '"';
    } else if (c >= 0xC0 && c <= 0xFF) {
      const char a = Latin1Letter(c);
      out += a ? a : '?';
    } else if (c == U'\u0153' || c == U'\u0152') {
      out += c == U'\u0153' ? "oe" : "OE";
    } else if (c == U'\u03c3') {
      out += "sigma";
    } else if (c == U'\u2014' || c == U'\u2013') {
      out += '-';
    } else {
      out += '?';
    }
  });
  return out;
}

// A file name, an argument or a line typed with an escape sequence in it
// reaches neither stream as it is.
std::string Visible(std::string_view s) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  ForEachUtf8(s, [&](char32_t c, std::string_view bytes) {
    if ((c < 0x20 && c != '\n') || c == 0x7F) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
    } else if (c == Utf8Invalid || (c >= 0x80 && c < 0xA0)) {
      for (char b : bytes) {
        out += "\\x";
        out += Hex[static_cast<unsigned char>(b) >> 4];
        out += Hex[static_cast<unsigned char>(b) & 15];
      }
    } else {
      out += bytes;
    }
  });
  return out;
}

std::string Shown(std::string_view s, bool utf8) { return utf8 ? Visible(s) : Ascii(Visible(s)); }

}  // namespace console
