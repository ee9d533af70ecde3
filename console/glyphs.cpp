#include "console/glyphs.h"

#include <array>

#include "console/cp850.h"

namespace console {

namespace {

// Box drawing characters, single and double lines alike, by the VT100 line
// piece that draws them.
struct BoxChar {
  char32_t cp;
  char acs;
};
constexpr BoxChar BoxChars[] = {
    {0x2500, 'q'}, {0x2550, 'q'}, {0x2502, 'x'}, {0x2551, 'x'}, {0x250C, 'l'}, {0x2554, 'l'},
    {0x2510, 'k'}, {0x2557, 'k'}, {0x2514, 'm'}, {0x255A, 'm'}, {0x2518, 'j'}, {0x255D, 'j'},
    {0x251C, 't'}, {0x2560, 't'}, {0x2524, 'u'}, {0x2563, 'u'}, {0x252C, 'w'}, {0x2566, 'w'},
    {0x2534, 'v'}, {0x2569, 'v'}, {0x253C, 'n'}, {0x256C, 'n'},
};

struct OtherChar {
  char32_t cp;
  AsciiGlyph glyph;
};
constexpr OtherChar OtherChars[] = {
    {0x2591, {'#', 'a'}}, {0x2592, {'#', 'a'}}, {0x2593, {'#', 'a'}}, {0x2588, {'#', '0'}},
    {0x2584, {'#', '0'}}, {0x2580, {'#', '0'}}, {0x25A0, {'#', 0}},   {0x2192, {'>', '+'}},
    {0x2190, {'<', ','}}, {0x2191, {'^', '-'}}, {0x2193, {'v', '.'}}, {0x25BA, {'>', 0}},
    {0x25C4, {'<', 0}},   {0x25B2, {'^', 0}},   {0x25BC, {'v', 0}},   {0x2195, {'|', 0}},
    {0x2194, {'-', 0}},   {0x21A8, {'|', 0}},   {0x2666, {'*', '`'}}, {0x2022, {'*', '~'}},
    {0x25CB, {'o', 0}},   {0x25D8, {'#', 0}},   {0x25D9, {'#', 0}},   {0x0131, {'i', 0}},
    {0x0192, {'f', 0}},   {0x2017, {'=', 0}},   {0x203C, {'!', 0}},   {0x221F, {'L', 0}},
    {0x2302, {'^', 0}},   {0x263A, {'o', 0}},   {0x263B, {'o', 0}},   {0x2665, {'*', 0}},
    {0x2663, {'*', 0}},   {0x2660, {'*', 0}},   {0x2642, {'o', 0}},   {0x2640, {'o', 0}},
    {0x266A, {'d', 0}},   {0x266B, {'d', 0}},   {0x263C, {'*', 0}},
};

// U+00A0..U+00FF: accented letters as their base letter.
constexpr std::string_view Latin1Ascii =
    " !cLoY|S\"ca<--r-o+23'uP.,1o>????"
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";
static_assert(Latin1Ascii.size() == 96);

AsciiGlyph Fallback(char32_t g) {
  if (g >= 0x20 && g < 0x7F) return {static_cast<char>(g), 0};
  if (g >= 0xA0 && g <= 0xFF) return {Latin1Ascii[g - 0xA0], 0};
  for (const BoxChar& box : BoxChars)
    if (box.cp == g) return {box.acs == 'q' ? '-' : box.acs == 'x' ? '|' : '+', box.acs};
  for (const OtherChar& o : OtherChars)
    if (o.cp == g) return o.glyph;
  return {'?', 0};
}

// Both forms of every byte, worked out once: the renderer asks per cell.
struct GlyphTable {
  std::array<char, 4 * 256> bytes{};
  std::array<std::uint8_t, 256> length{};
  std::array<AsciiGlyph, 256> ascii{};
  GlyphTable() {
    for (int b = 0; b < 256; ++b) {
      std::string s = GlyphsToUtf8(std::string(1, static_cast<char>(b)));
      length[b] = static_cast<std::uint8_t>(s.size());
      for (std::size_t i = 0; i < s.size() && i < 4; ++i) bytes[4 * b + i] = s[i];
      ascii[b] = Fallback(Cp850Glyph(static_cast<std::uint8_t>(b)));
    }
  }
};

const GlyphTable& Table() {
  static const GlyphTable table;
  return table;
}

}  // namespace

std::string_view GlyphUtf8(std::uint8_t b) {
  const GlyphTable& t = Table();
  return {&t.bytes[4 * b], t.length[b]};
}

AsciiGlyph AsciiFallback(std::uint8_t b) { return Table().ascii[b]; }

std::string VisibleText(std::string_view bytes) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      out += '^';
      out += static_cast<char>(u ^ 0x40);
    } else if (u >= 0x80) {
      out += "\\x";
      out += Hex[u >> 4];
      out += Hex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace console
