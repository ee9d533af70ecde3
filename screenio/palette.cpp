// The colour picker widgets: the palette of the 128 attributes and the
// one-attribute picker with its sample line.
#include <fmt/format.h>

#include <cmath>

#include "console/console.h"
#include "screenio/screenio.h"

namespace screenio {

// Rows 2 to 9, columns 8 to 71: attribute 16 * r + c as its own number,
// right-aligned in 4 cells, in its own colours. Leaves attribute 127 current.
void DrawPaletteGrid() {
  for (int r = 0; r < 8; ++r) {
    console::GotoXY(8, r + 2);
    for (int c = 0; c < 16; ++c) {
      const int attr = 16 * r + c;
      console::SetTextAttr(static_cast<std::uint8_t>(attr));
      console::Write(fmt::format("{:4}", attr));
    }
  }
}

void ShowPalette() {
  const std::uint8_t saved = console::TextAttr();
  console::ClrScr();
  DrawPaletteGrid();
  console::SetTextAttr(saved);
  console::GotoXY(5, 10);
  console::Write("Choix des couleurs");
  console::GotoXY(5, 25);
  console::Write("[Return] pour essayer, [Tab] pour valider");
}

void ShowColourSample(std::string_view label, std::uint8_t attr, std::uint8_t rowOffset) {
  console::SetTextAttr(attr);
  console::GotoXY(25, rowOffset + 11);
  console::Write(label);
  console::EndLine();
}

console::Status PickColour(std::string label, std::uint8_t& attr, std::uint8_t& rowKey) {
  const std::uint8_t rowOffset = rowKey;
  ShowColourSample(label, attr, rowOffset);
  console::SetTextAttr(7);
  console::GotoXY(55, rowOffset + 11);
  double value = attr;
  if (console::Status edited = EditNumber("255", value, rowKey); !edited) return edited;
  // The field accepts magnitudes up to 255 only, so the conversion is safe;
  // a negative value keeps its low 8 bits (-1 is 255).
  attr = static_cast<std::uint8_t>(static_cast<int>(std::trunc(value)) & 0xFF);
  ShowColourSample(label, attr, rowOffset);
  return {};
}

}  // namespace screenio
