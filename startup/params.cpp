// The parameter memory MEMOIRE.SXT: defaults, asking, loading, saving.
#include "startup/params.h"

#include <cstdint>
#include <string>
#include <utility>

#include "console/console.h"
#include "console/keycodes.h"
#include "formats/params.h"
#include "numutil/numutil.h"
#include "screenio/screenio.h"
#include "startup/arguments.h"
#include "startup/state.h"
#include "storage/files.h"

namespace startup {

void SetDefaultParams() {
  formats::ParamRecord& p = ParamMemory;
  p.StoredFlag1 = p.StoredFlag2 = p.StoredFlag3 = false;
  p.NormalAttr = 23;
  p.FocusAttr = 48;
  p.TitleAttr = 31;
  p.StoredReal1 = p.StoredReal2 = p.StoredReal4 = p.StoredReal5 = p.StoredReal6 = 0;
  p.StoredReal7 = p.StoredReal8 = p.StoredReal9 = p.StoredReal10 = p.StoredReal11 = 0;
  p.StoredReal12 = p.StoredReal13 = p.StoredReal14 = p.StoredReal15 = 0;
  p.StoredReal3 = 2.5;
  p.StoredReal16 = numutil::HoursNow();
  p.StoredReal17 = p.StoredReal18 = p.StoredReal19 = 0;
  std::int32_t today = numutil::TodayDayNumber();
  p.StoredInt1 = p.StoredInt2 = p.StoredInt3 = p.StoredInt5 = today;
  // No value of its own: zero whenever the file does not supply it.
  p.StoredInt4 = 0;
  p.StoredReal20 = 0;
  p.CurrentStarNo = 60;
}

void LoadParams(bool& mustSave) {
  std::string resolved = MemoryNameValid ? storage::ResolvePath(MemoryPath) : std::string();
  // Only a file that is not there is missing: one that cannot even be
  // looked at (an I/O error, a loop of links) is never replaced by defaults.
  if (MemoryNameValid && storage::KindOfFile(resolved) == storage::FileKind::NotAccessible) {
    Interrupted = true;
    ReportNotAccessible(MemoryPath);
    return;
  }
  if (!(MemoryNameValid && storage::FileExists(MemoryPath))) {
    mustSave = true;
    ReportNotAccessible(MemoryPath);
    console::Write("faut-il le cr\202er par d\202faut ? ");
    std::uint8_t answer = 0;
    std::uint8_t key = 0;
    screenio::AskYesNo(answer, key);
    if (answer == 0 || key == console::ChEsc)
      Interrupted = true;
    else
      console::ClrScr();
    return;
  }

  // The program may write the file until it ends: it holds it, exclusively,
  // so that a second one started meanwhile says so rather than lose one of
  // the two changes. A file this user may only read is held shared: that
  // still keeps out a writer, and the save then fails as it would.
  MemoryLock.Close();
  storage::OpenOptions options;
  options.lock = storage::Lock::Exclusive;
  console::Result<storage::File> opened = storage::File::Open(resolved, options);
  if (opened.Code() == console::ErrAccessDenied) {
    options.lock = storage::Lock::Shared;
    opened = storage::File::Open(resolved, options);
  }
  if (opened.Code() == storage::ErrFileInUse) {
    Interrupted = true;
    ReportInUse(MemoryPath);
    return;
  }

  // Read no further than the values need: the file may be of any size. A
  // file that could not be opened ends the run at the first value read.
  if (opened) MemoryLock = std::move(*opened);
  storage::BlockReader file =
      opened ? storage::BlockReader(MemoryLock) : storage::BlockReader(std::move(opened).Error());
  mustSave = false;
  formats::TokenReader reader(file);
  mustSave = console::OrRunError(formats::ReadParamFields(reader, ParamMemory));
}

void SaveParams() {
  // A name with a character that code page 850 lacks names no file: it is
  // not made under a name of "?" either. Where no journal can be made beside
  // it, the 33 lines are written in one call on reserved space.
  storage::ReplaceOptions options;
  options.file = &MemoryLock;
  options.unjournaled = storage::Unjournaled::OneWrite;
  int code = MemoryNameValid
                 ? storage::ReplaceWholeFile(storage::ResolvePath(MemoryPath),
                                             formats::ParamFileText(ParamMemory), options)
                       .Code()
                 : console::ErrPathNotFound;
  if (code == console::ErrDiskWrite) console::RunError(code);
  ParamIOResult = static_cast<std::int16_t>(code);
  if (code > 0) Interrupted = true;
}

}  // namespace startup
