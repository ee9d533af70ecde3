// The display-colour set-up program: the start-up, then a chooser for the
// three display attributes, then the parameter memory written back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace colorset {

struct ColourItem {
  std::string label;
  std::uint8_t attr = 0;
};

// One to 255 items; the selection index runs from 0 to Count() - 1.
struct ColourItemList {
  std::vector<ColourItem> items;
  std::uint8_t Count() const { return static_cast<std::uint8_t>(items.size()); }
};

// Moves the selection after a field left with key: forward on Tab, Enter,
// Right, Down; back on Shift-Tab, Up, Left (both wrapping); to the first item
// on Home, PgUp; to the last on End, PgDn; nothing on Esc; any other key
// beeps. Only list.Count() is read.
void MoveSelection(std::uint8_t& key, std::uint8_t& index, const ColourItemList& list);
// Edits the items' attributes on the chooser screen until Esc.
void ColourChooser(ColourItemList& list);
// NormalAttr, TitleAttr and FocusAttr through the chooser.
void ChooseColours();
// The program: start-up, chooser, save.
void Run();

}  // namespace colorset
