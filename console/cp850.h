// Code page 850, both ways.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// The glyph that shows a byte on screen (never a control character).
char32_t Cp850Glyph(std::uint8_t b);
// The byte of a typed character 0x20 and above, or nothing when CP850 lacks it.
std::optional<std::uint8_t> UnicodeToCp850(char32_t cp);
// Screen text: every byte as its glyph, in UTF-8.
std::string GlyphsToUtf8(std::string_view bytes);
// Names and other texts: printable bytes as their characters in UTF-8;
// control bytes pass unchanged.
std::string Cp850ToUtf8(std::string_view bytes);
// UTF-8 to CP850; a character that CP850 lacks (or a bad sequence) becomes
// "?" and the result is false. Control characters pass unchanged.
bool Utf8ToCp850(std::string_view utf8, std::string& out);

}  // namespace console
