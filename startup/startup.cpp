// The start-up sequence.
#include "startup/startup.h"

#include "console/console.h"
#include "console/keycodes.h"
#include "formats/formats.h"
#include "screenio/screenio.h"
#include "storage/files.h"

namespace startup {

void StartUp() {
  ResetState();

  bool changeColours = ReadCommandLine();
  bool mustSave = false;

  if (!Interrupted && !(StarsNameValid && storage::FileExists(StarsPath))) {
    Interrupted = true;
    ReportNotAccessible(StarsPath);
  }

  if (!Interrupted) {
    formats::OpenStarCatalogue(StarsPath, false);
    if (!formats::ReadStarRecord(60)) screenio::ErrorBeep();
    const std::uint8_t* name = formats::StarBuffer.Name;
    if (name[1] != 'S' || name[16] != ' ') {
      Interrupted = true;
      ReportFile(18, "Fichier ", StarsPath, " inutilisable");
    }
  }

  if (!Interrupted) {
    SetDefaultParams();
    LoadParams(mustSave);
  }

  if (!Interrupted && changeColours) {
    formats::ParamRecord& p = ParamMemory;
    std::uint8_t key;
    do {
      console::SetTextAttr(p.NormalAttr);
      screenio::ShowPalette();
      key = 4;
      console::OrRunError(screenio::PickColour(" Texte Normal   ", p.NormalAttr, key));
      key = 6;
      console::OrRunError(screenio::PickColour(" S\202lectionn\202    ", p.FocusAttr, key));
      key = 8;
      console::OrRunError(screenio::PickColour(" Texte r\202hauss\202 ", p.TitleAttr, key));
    } while (key != console::ChTab && key != console::ChEsc);
  }

  if (!Interrupted) {
    if (!formats::ReadStarRecord(ParamMemory.CurrentStarNo)) screenio::ErrorBeep();
    CurrentStarName = formats::CountedText(formats::StarBuffer.Name, formats::StarNameMax);

    if (mustSave || changeColours) SaveParams();
    if (ParamIOResult > 0) {
      Interrupted = true;
      ReportSaveFailure(MemoryPath, ParamIOResult);
    } else {
      OpenOrCreateLinesFile();
    }
  }

  if (Interrupted) {
    console::Write("  Programme interrompu");
    console::EndLine();
    if (!HelpShown) screenio::ErrorBeep();
  }
}

}  // namespace startup
