// Text on its way to a terminal: what could steer the terminal made visible,
// and the ASCII that a terminal outside a UTF-8 locale can show. Pure, no I/O.
#pragma once
#include <string>
#include <string_view>

namespace console {

// The ASCII letter that U+00C0 to U+00FF is without its accent, in the same
// case (É gives E, ç gives c); 0 for a letter with no such likeness (Æ, Ð, ß
// ...), for × and ÷, and outside that range.
char Latin1Letter(char32_t c);

// UTF-8 to the ASCII of a terminal that is not UTF-8: the degree and minute
// signs as "d" and "'", guillemets as '"', Latin letters without accents
// (œ as "oe"), σ as "sigma", dashes as "-", anything else "?".
std::string Ascii(std::string_view s);
// The text with what could steer a terminal made visible: C0 controls but
// the line end, and DEL, in caret notation (^[, ^?); C1 controls and bytes
// that are not UTF-8 as \xHH.
std::string Visible(std::string_view s);
// Visible, then Ascii outside a UTF-8 locale: a line as a terminal may get it.
std::string Shown(std::string_view s, bool utf8);

}  // namespace console
