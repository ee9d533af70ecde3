// How a code page 850 byte is drawn on a terminal: its glyph in UTF-8, or,
// on a terminal that cannot show Unicode, a readable ASCII character and the
// VT100 line-drawing letter to prefer where the terminal has that set.
// Pure tables, no I/O.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// The byte's glyph (Cp850Glyph) encoded in UTF-8: 1 to 3 bytes.
std::string_view GlyphUtf8(std::uint8_t b);

struct AsciiGlyph {
  char ch;   // printable ASCII, always usable
  char acs;  // 0, or the VT100 alternate character set letter that draws it
};
// Box pieces map to their line-drawing letter (and "-", "|" or "+"), shades
// and blocks to "#", arrows to "<>^v", accented letters to their base letter,
// anything else without an ASCII likeness to "?".
AsciiGlyph AsciiFallback(std::uint8_t b);

// Whether the byte shows as an empty cell (0x00 and the space).
constexpr bool IsBlank(std::uint8_t b) { return b == ' ' || b == 0; }

// A text for a message with its control bytes made visible: C0 controls and
// DEL in caret notation (^[, ^?), other bytes from 0x80 as \xHH.
std::string VisibleText(std::string_view bytes);

}  // namespace console
