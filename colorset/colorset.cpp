#include "colorset/colorset.h"

#include <fmt/format.h>

#include "console/console.h"
#include "console/keycodes.h"
#include "screenio/screenio.h"
#include "startup/startup.h"
#include "storage/files.h"

namespace colorset {

namespace {

constexpr std::uint8_t Grey = 7;

void DrawItem(const ColourItem& item, int index) {
  console::SetTextAttr(item.attr);
  console::GotoXY(25, 15 + index);
  console::Write(item.label);
  console::EndLine();
  console::GotoXY(55, 15 + index);
  console::Write(fmt::format("{:3}", static_cast<unsigned>(item.attr)));
}

}  // namespace

void MoveSelection(std::uint8_t& key, std::uint8_t& index, const ColourItemList& list) {
  std::uint8_t count = list.Count();
  switch (key) {
    case console::ChTab:
    case console::ChEnter:
    case console::ScanRight:
    case console::ScanDown:
      index = static_cast<std::uint8_t>((index + 1) % count);
      break;
    case console::ScanShiftTab:
    case console::ScanUp:
    case console::ScanLeft:
      index = static_cast<std::uint8_t>((index - 1 + count) % count);
      break;
    case console::ScanHome:
    case console::ScanPgUp:
      index = 0;
      break;
    case console::ScanEnd:
    case console::ScanPgDn:
      index = static_cast<std::uint8_t>(count - 1);
      break;
    case console::ChEsc:
      break;
    default:
      screenio::ErrorBeep();
      break;
  }
}

void ColourChooser(ColourItemList& list) {
  console::ClrScr();
  screenio::DrawPaletteGrid();
  for (int i = 0; i < list.Count(); ++i) DrawItem(list.items[i], i);
  console::SetTextAttr(Grey);
  console::GotoXY(5, 10);
  console::Write("Choix des couleurs");
  console::GotoXY(5, 25);
  console::Write("Esc pour terminer");

  std::uint8_t index = 0;
  std::uint8_t key = 0;
  do {
    ColourItem& item = list.items[index];
    console::SetTextAttr(Grey);
    console::GotoXY(55, 15 + index);
    double value = item.attr;
    console::OrRunError(screenio::EditNumber("255", value, key));
    item.attr = static_cast<std::uint8_t>(static_cast<int>(value) & 0xFF);
    DrawItem(item, index);
    MoveSelection(key, index, list);
  } while (key != console::ChEsc);

  screenio::Tone(1000, 30);
  console::SetTextAttr(Grey);
}

void ChooseColours() {
  formats::ParamRecord& p = startup::ParamMemory;
  ColourItemList list;
  list.items = {
      {"Texte Normal", p.NormalAttr}, {"Titres      ", p.TitleAttr}, {"Focus       ", p.FocusAttr}};
  ColourChooser(list);
  p.NormalAttr = list.items[0].attr;
  p.TitleAttr = list.items[1].attr;
  p.FocusAttr = list.items[2].attr;
}

void Run() {
  startup::StartUp();
  if (startup::Interrupted) return;
  ChooseColours();
  console::ClrScr();
  console::GotoXY(27, 12);
  console::Write("Sauvegarde des parametres ");
  startup::SaveParams();
  // A parameter memory that cannot be written is said, and the run ends with
  // the error number of the failure rather than as a success.
  if (startup::ParamIOResult == storage::ErrFileInUse) {
    startup::ReportInUse(startup::MemoryPath);
    console::Write("  Programme interrompu");
    console::EndLine();
    console::Halt(console::ErrAccessDenied);
  }
  if (startup::ParamIOResult > 0) {
    startup::ReportNotAccessible(startup::MemoryPath);
    console::Halt(startup::ParamIOResult);
  }
}

}  // namespace colorset
