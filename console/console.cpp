#include "console/console.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace console {

namespace {
Platform* active = nullptr;
}

void Install(Platform& p) { active = &p; }
Platform& Active() { return *active; }

void Write(std::string_view cp850) { active->screen.Write(cp850); }
void WriteInt(long value) { Write(std::to_string(value)); }
void EndLine() { active->screen.EndLine(); }
void ClrScr() { active->screen.Clear(); }
void GotoXY(int col, int row) { active->screen.GotoXY(col, row); }
int WhereX() { return active->screen.Col(); }
int WhereY() { return active->screen.Row(); }
std::uint8_t TextAttr() { return active->screen.Attr(); }
void SetTextAttr(std::uint8_t attr) { active->screen.SetAttr(attr); }
void TextColor(std::uint8_t fg) { active->screen.SetForeground(fg); }
void TextBackground(std::uint8_t bg) { active->screen.SetBackground(bg); }

Key ReadKey() { return active->ReadKey(); }
void SpeakerOn(unsigned hz, unsigned expectedMs) { active->SpeakerOn(hz, expectedMs); }
void SpeakerOff() { active->SpeakerOff(); }
void Delay(unsigned ms) { active->DelayMs(ms); }
TimeOfDay GetTime() { return active->GetTime(); }
Date GetDate() { return active->GetDate(); }
void SleepTick() { active->SleepTick(); }

void Halt(int code) {
  active->Exit(code);
  std::abort();  // Exit does not return
}

void RunError(int code, const char* file, int line) {
  // Segment: a hash of the source file's name (not its directory, so that the
  // place is the same wherever the tree was built); offset: the line.
  const char* name = file;
  for (const char* p = file; *p; ++p)
    if (*p == '/') name = p + 1;
  unsigned seg = 0;
  for (const char* p = name; *p; ++p) seg = seg * 31 + static_cast<unsigned char>(*p);
  seg &= 0xFFFF;
  const std::string text = fmt::format("Runtime error {:03} at {:04X}:{:04X}.", code & 0xFF, seg,
                                       static_cast<unsigned>(line) & 0xFFFF);
  Write(text);
  EndLine();
  active->FatalReport(text);
  active->Exit(code);
  std::abort();
}

}  // namespace console
