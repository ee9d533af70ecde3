// The screen and input toolkit: console queries, beeps and waits, number text,
// the line editor, the numeric and yes/no fields, the colour picker widgets.
// Texts are CP850 byte strings of at most 255 characters.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace screenio {

// Console state, beeps and timing.
void GetCursor(std::uint8_t& col, std::uint8_t& row);
void GetColours(std::uint8_t& fg, std::uint8_t& bg);
std::int32_t ClockHundredths();
void WaitHundredths(std::uint16_t count);
void Tone(std::uint16_t hz, std::uint16_t ms);
void KeyClick();
void ErrorBeep();

// Number text.
std::string PadLeft(std::string_view s, std::uint8_t width, char fill);
std::string FormatFixed(double x, std::uint8_t decimals);
std::string FormatFixedWidth(double x, std::uint8_t width, std::uint8_t decimals);
std::string FormatSigned(double x, std::uint8_t decimals);
std::string FormatSignedWidth(double x, std::uint8_t width, std::uint8_t decimals);
std::string YesNoText(std::uint8_t answer);
double ParseNumber(std::string_view s);

// A field's exit code is the key that ended it, named in console/keycodes.h:
// the character code of Tab, Enter or Esc, or the scan code of an extended
// key; KeyFull when the last position was typed.
constexpr std::uint8_t KeyFull = 255;

// The line editor, numeric field and yes/no field.
void EditLine(std::string& text, std::uint8_t& key);
void EditNumber(std::string_view mask, double& value, std::uint8_t& key);
void AskYesNo(std::uint8_t& answer, std::uint8_t& key);

// Colour picker widgets.
void DrawPaletteGrid();
void ShowPalette();
void ShowColourSample(std::string_view label, std::uint8_t attr, std::uint8_t rowOffset);
void PickColour(std::string label, std::uint8_t& attr, std::uint8_t& rowKey);

}  // namespace screenio
