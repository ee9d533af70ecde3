// How starcat writes its reports: degrees and minutes, counts in French,
// the columns of a listing, the ASCII fallback outside a UTF-8 locale, and
// every text made safe for a terminal on its way out.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "console/text.h"
#include "formats/formats.h"
#include "starcat/starcat.h"

namespace starcat {

// The terminal-safe forms of a text (console/text.h), under the names that
// starcat's code uses.
using console::Ascii;
using console::Visible;

// Writes the text to one of the run's streams, made visible, in ASCII
// outside a UTF-8 locale.
void Print(Output& io, std::ostream& to, const std::string& utf8);
// A line on the standard output.
void Say(Output& io, const std::string& line);
// "starcat : message" on the standard error.
void Complain(Output& io, const std::string& message);

// A count and its noun in agreement: "0 enregistrement", "1 octet",
// "2 octets" (in French, 0 and 1 take the singular).
std::string Count(std::size_t n, std::string_view one, std::string_view many);

std::string Fixed(double x, int decimals);
// With its sign, in at least `width` columns.
std::string Signed(double x, int decimals, int width = 0);

// The columns of a listing keep their widths whatever a record holds: a
// value too large for its column (or not a number) shows as "?" in it.
// "258°25.9′", " -5°30.0′": 9 columns.
std::string ShaText(double sha);
// "S 16°45.0′": 10 columns.
std::string DecText(double dec);
// A signed number with two decimals in at least `width` columns.
std::string RateText(double x, int width);
// The name as the screen shows it, padded to 16 columns.
std::string NameColumn(const formats::StarRecord& r);
// The record's number, padded to the width of the largest number of the catalogue.
std::string NumberColumn(std::size_t n, std::size_t count);

}  // namespace starcat
