// The screen and input toolkit: console queries, beeps and waits, number text,
// the line editor, the numeric and yes/no fields, the colour picker widgets.
// Texts are CP850 byte strings of at most 255 characters. Columns and rows
// are 1-based, as on the console.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "console/result.h"

namespace screenio {

// ---- Console state, beeps and timing.

// The cursor's column and row.
void GetCursor(std::uint8_t& col, std::uint8_t& row);
// The current attribute's foreground (attr mod 16) and background (attr / 16).
void GetColours(std::uint8_t& fg, std::uint8_t& bg);
// The time of day in hundredths of a second since midnight.
std::int32_t ClockHundredths();
// Returns once the clock reads more than count hundredths after the start, or
// has passed midnight. Sleeps between readings; keys typed meanwhile stay
// queued.
void WaitHundredths(std::uint16_t count);
// The speaker at hz for ms milliseconds, timed on the clock (whole hundredths).
void Tone(std::uint16_t hz, std::uint16_t ms);
// 111 Hz for 3 ms: the click that ends every field.
void KeyClick();
// 111 Hz for a quarter of a second: the refusal of a key or a value.
void ErrorBeep();

// ---- Number text.

// s right-aligned in width characters, fill in front; of a longer s, its last
// width characters. The whole is first cut at 255 characters, so an s that
// long gives the empty text.
std::string PadLeft(std::string_view s, std::uint8_t width, char fill);
// x with `decimals` digits after the point (no point for 0), rounded half away
// from zero, a '-' in front when x is negative. Fails with run-time error 207
// for |x| of 2^31 or more (a NaN too), or more than 9 decimals.
console::Result<std::string> FormatFixed(double x, std::uint8_t decimals);
// FormatFixed, with blanks in front up to width characters; never cut.
console::Result<std::string> FormatFixedWidth(double x, std::uint8_t width, std::uint8_t decimals);
// FormatFixed with a '+' in front of a value that is not negative.
console::Result<std::string> FormatSigned(double x, std::uint8_t decimals);
// FormatSigned, with blanks in front up to width characters; never cut.
console::Result<std::string> FormatSignedWidth(double x, std::uint8_t width, std::uint8_t decimals);
// "Oui" for a non-zero answer, "Non" for 0.
std::string YesNoText(std::uint8_t answer);
// The number in a field's text: whatever stands before the first digit or
// point is skipped, then digits, a point and fraction digits are read up to
// the first other character. Negative when a '-' stands before the number.
// No digit gives 0; an integer part beyond the six-byte real's range fails
// with run-time error 205.
console::Result<double> ParseNumber(std::string_view s);

// ---- Fields. A field's exit code is the key that ended it, named in
// console/keycodes.h: the character code of Tab, Enter or Esc, or the scan
// code of an extended key; KeyFull when the last position was typed.
constexpr std::uint8_t KeyFull = 255;

// Edits text at the cursor, in the current colours swapped, and keeps its
// width. Characters overwrite (insert after Ins, the last one dropping off);
// Backspace (beeps at the first position) and Del delete, a blank coming in
// at the end; Left and Right move and, at the field's edge, end it; Tab,
// Enter, Shift-Tab and Home to PgDn end it; the first Esc after a change
// brings the text back, an Esc on the given text ends it. Any other key
// beeps. A paste (the keys between ScanPasteBegin and ScanPasteEnd) is one
// edit: its characters go in from the cursor as far as the field's last
// position, where the cursor stays; the rest is dropped with one beep, and
// the field goes on. At the end the text is drawn once more in the current colours, key
// is the exit code, and the click sounds.
void EditLine(std::string& text, std::uint8_t& key);
// Edits value at the cursor as mask shows it: mask's length is the width, the
// digits after its '.' the decimals, a '+' in it shows the sign, and its
// number is the largest magnitude accepted (none: no limit). A value beyond
// it beeps and is edited again; then the value is drawn in its format. key is
// the exit code of the last edit. A value that its format cannot show (207)
// or a text beyond the six-byte real's range (205) stops the field where it
// stands, before anything more is drawn, with that failure.
console::Status EditNumber(std::string_view mask, double& value, std::uint8_t& key);
// Shows "Oui" or "Non" at the cursor and edits its first letter until it is
// O or N (either case; anything else beeps); answer becomes 1 or 0, key the
// exit code, and the word is drawn again.
void AskYesNo(std::uint8_t& answer, std::uint8_t& key);

// ---- Colour picker widgets.

// Rows 2 to 9, columns 8 to 71: the attributes 0 to 127, each as its number
// in its own colours. Leaves attribute 127 current.
void DrawPaletteGrid();
// Clears the screen, draws the grid, "Choix des couleurs" at (5, 10) and the
// hint at (5, 25) in the attribute that was current, and keeps it current.
void ShowPalette();
// label in attr at (25, 11 + rowOffset); the cursor goes to the next line.
void ShowColourSample(std::string_view label, std::uint8_t attr, std::uint8_t rowOffset);
// The sample of label at row offset rowKey, then attr edited as a number of
// 0 to 255 at (55, 11 + rowKey) in attribute 7, then the sample in the new
// attr. A negative number keeps its low 8 bits. On return rowKey holds the
// exit code; a failure of the field (EditNumber) stops the picker there.
console::Status PickColour(std::string label, std::uint8_t& attr, std::uint8_t& rowKey);

}  // namespace screenio
