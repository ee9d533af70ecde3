// The numeric field and the yes/no field, both built on the line editor.
#include <cmath>

#include "console/console.h"
#include "console/result.h"
#include "screenio/screenio.h"

namespace screenio {

namespace {

// Format of a numeric field as its mask states it.
struct MaskFormat {
  std::uint8_t width = 0;
  std::uint8_t decimals = 0;
  bool signShown = false;
  double maximum = 0;
};

console::Result<MaskFormat> ReadMask(std::string_view mask) {
  MaskFormat f;
  mask = mask.substr(0, 255);
  f.width = static_cast<std::uint8_t>(mask.size());
  const std::size_t point = mask.find('.');
  if (point != std::string_view::npos)
    f.decimals = static_cast<std::uint8_t>(mask.size() - point - 1);
  f.signShown = mask.find('+') != std::string_view::npos;
  const console::Result<double> maximum = ParseNumber(mask);
  if (!maximum) return maximum.Error();
  f.maximum = *maximum == 0 ? 1e37 : *maximum;
  return f;
}

console::Result<std::string> FormatForMask(double value, const MaskFormat& f) {
  return f.signShown ? FormatSignedWidth(value, f.width, f.decimals)
                     : FormatFixedWidth(value, f.width, f.decimals);
}

}  // namespace

// There is no way out of the field but an accepted value: even Esc on an
// unchanged text reads the text again, so a refused stored value must be
// edited down to the maximum.
console::Status EditNumber(std::string_view mask, double& value, std::uint8_t& key) {
  std::uint8_t x0 = 0, y0 = 0;
  GetCursor(x0, y0);
  const console::Result<MaskFormat> f = ReadMask(mask);
  if (!f) return f.Error();
  console::Result<std::string> text = FormatForMask(value, *f);
  if (!text) return text.Error();
  for (bool firstPass = true;; firstPass = false) {
    if (!firstPass) ErrorBeep();
    console::GotoXY(x0, y0);
    key = 0;
    EditLine(*text, key);
    const console::Result<double> typed = ParseNumber(*text);
    if (!typed) return typed.Error();
    value = *typed;
    if (!(std::fabs(value) > f->maximum)) break;
  }
  console::GotoXY(x0, y0);
  const console::Result<std::string> shown = FormatForMask(value, *f);
  if (!shown) return shown.Error();
  console::Write(*shown);
  return {};
}

void AskYesNo(std::uint8_t& answer, std::uint8_t& key) {
  std::uint8_t x0 = 0, y0 = 0;
  GetCursor(x0, y0);
  key = 0;
  const std::string word = YesNoText(answer);
  std::string field = word.substr(0, 1);
  console::Write(word);
  while (key == 0) {
    console::GotoXY(x0, y0);
    EditLine(field, key);
    const char c = field.empty() ? ' ' : field[0];
    if (c == 'O' || c == 'o') {
      answer = 1;
    } else if (c == 'N' || c == 'n') {
      answer = 0;
    } else {
      ErrorBeep();
      key = 0;
    }
  }
  console::GotoXY(x0, y0);
  console::Write(YesNoText(answer));
}

}  // namespace screenio
