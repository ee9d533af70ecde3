// The line editor and the fields built on it, driven by any key sequence:
// field after field until the keys run out. After every edit the text keeps
// its length (an empty field may become one blank, by Del), the exit code is
// never 0, Esc ends only on the entry text, the attribute is the entry one
// without blink, and the field stands at its place with the cursor after it.
// A numeric field always comes back within its mask's maximum and shows its
// value; a yes/no field comes back with 0 or 1 and its word.
#include <cmath>

#include "console/keycodes.h"
#include "formats/formats.h"
#include "fuzz_common.h"
#include "screenio/screenio.h"

namespace {

using sxt_fuzz::Show;

struct Mask {
  const char* text;
  int width;
  int decimals;
  bool sign;
  double maximum;
};
constexpr Mask Masks[] = {{"99", 2, 0, false, 99},
                          {"+90.0000", 8, 4, true, 90},
                          {"360.0000", 8, 4, false, 360},
                          {"255", 3, 0, false, 255},
                          {"+00.00", 6, 2, true, 1e37}};

// Bytes to PC keys: 0 takes the next byte as the scan code of an extended key.
void PressKeys(sxt_test::ScriptedPlatform& machine, sxt_fuzz::Input& in) {
  while (in.Left() > 0) {
    std::uint8_t b = in.Byte();
    machine.Press(b == 0 ? console::Key{0, in.Byte()} : console::Key{b, 0});
  }
}

std::string Cells(const console::Screen& s, int col, int row, std::size_t n, std::string& attrs) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text += static_cast<char>(s.At(col + static_cast<int>(i), row).ch);
    attrs += static_cast<char>(s.At(col + static_cast<int>(i), row).attr);
  }
  return text;
}

// The field of n cells from (col, row) shows text in attr, and the cursor
// stands after it; checked when the field fits on its row.
void CheckField(const console::Screen& s, int col, int row, const std::string& text,
                std::uint8_t attr, const std::string& what) {
  if (col + static_cast<int>(text.size()) > console::Cols) return;
  std::string attrs;
  SXT_CHECK(Cells(s, col, row, text.size(), attrs) == text, what + ": screen");
  SXT_CHECK(attrs == std::string(text.size(), static_cast<char>(attr)), what + ": attributes");
  SXT_CHECK(s.Col() == col + static_cast<int>(text.size()) && s.Row() == row, what + ": cursor");
}

void Lines(sxt_test::ScriptedPlatform& machine, sxt_fuzz::Input& in) {
  std::string text(in.Take(in.Byte() % 40));
  for (;;) {
    const std::string entry = text;
    const std::uint8_t attr = console::TextAttr();
    const int col = machine.screen.Col(), row = machine.screen.Row();
    std::uint8_t key = 0;
    sxt_fuzz::Outcome o = sxt_fuzz::Run([&] { screenio::EditLine(text, key); });
    if (o.exhausted) return;
    const std::string what =
        "EditLine(\"" + Show(entry) + "\") -> \"" + Show(text) + "\", " + std::to_string(key);
    SXT_CHECK(o.returned, what + ": exit " + std::to_string(o.exitCode));
    SXT_CHECK(text.size() == entry.size() || (entry.empty() && text == " "), what);
    SXT_CHECK(key != 0, what);
    SXT_CHECK(key != console::ChEsc || text == entry, what + ": Esc on a changed text");
    SXT_CHECK(console::TextAttr() == attr % 128, what + ": attribute");
    CheckField(machine.screen, col, row, text, attr % 128, what);
    // The next field starts where this one left the cursor, or on a new line.
    if (in.Byte() & 1) console::EndLine();
  }
}

void Numbers(sxt_test::ScriptedPlatform& machine, sxt_fuzz::Input& in) {
  const Mask& mask = Masks[in.Byte() % std::size(Masks)];
  formats::Real6 stored{};
  for (auto& b : stored) b = in.Byte();
  double value = in.Byte() & 1 ? formats::Real6ToDouble(stored) : static_cast<double>(in.Byte());
  PressKeys(machine, in);
  for (bool first = true;; first = false) {
    const double entry = value;
    const std::uint8_t attr = console::TextAttr();
    const int col = machine.screen.Col(), row = machine.screen.Row();
    std::uint8_t key = 0;
    int code = -1;
    sxt_fuzz::Outcome o =
        sxt_fuzz::Run([&] { code = screenio::EditNumber(mask.text, value, key).Code(); });
    if (o.exhausted) return;
    const std::string what = std::string("EditNumber(\"") + mask.text + "\", " +
                             sxt_fuzz::Num(entry) + ") -> " + sxt_fuzz::Num(value);
    // The field never ends the run: its failure is its value.
    SXT_CHECK(o.returned, what + ": exit " + std::to_string(o.exitCode));
    // Only a stored value too large for the formatter stops the field.
    const double a = std::fabs(entry);
    if (first && (mask.decimals == 0 ? !(std::fabs(std::round(entry)) < 0x1p31) : !(a < 0x1p31))) {
      SXT_CHECK(code == 207, what + ": error " + std::to_string(code));
      return;
    }
    // A mask whose maximum is beyond the formatter's range lets a typed
    // value through that cannot be shown.
    if (code == 207 && !(std::fabs(value) < 0x1p31) && !(std::fabs(value) > mask.maximum)) return;
    SXT_CHECK(code == 0, what + ": error " + std::to_string(code));
    SXT_CHECK(!(std::fabs(value) > mask.maximum), what + ": beyond the maximum");
    SXT_CHECK(key != 0, what);
    const std::string shown =
        (mask.sign ? screenio::FormatSignedWidth(value, mask.width, mask.decimals)
                   : screenio::FormatFixedWidth(value, mask.width, mask.decimals))
            .Value();
    CheckField(machine.screen, col, row, shown, attr % 128, what);
    console::SetTextAttr(attr);
    if (col + static_cast<int>(shown.size()) > console::Cols) console::GotoXY(1, row);
  }
}

void YesNo(sxt_test::ScriptedPlatform& machine, sxt_fuzz::Input& in) {
  std::uint8_t answer = in.Byte();
  PressKeys(machine, in);
  for (;;) {
    const int col = machine.screen.Col(), row = machine.screen.Row();
    const std::uint8_t attr = console::TextAttr();
    std::uint8_t key = 0;
    sxt_fuzz::Outcome o = sxt_fuzz::Run([&] { screenio::AskYesNo(answer, key); });
    if (o.exhausted) return;
    const std::string what = "AskYesNo -> " + std::to_string(answer) + ", " + std::to_string(key);
    SXT_CHECK(o.returned && key != 0 && answer <= 1, what);
    CheckField(machine.screen, col, row, answer ? "Oui" : "Non", attr % 128, what);
    console::SetTextAttr(attr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sxt_test::ScriptedPlatform machine;
  console::Install(machine);
  sxt_fuzz::Input in(data, size);
  const std::uint8_t mode = in.Byte();
  console::SetTextAttr(in.Byte());
  console::GotoXY(1 + in.Byte() % console::Cols, 1 + in.Byte() % console::Rows);
  switch (mode % 3) {
    case 0: {
      // Keys first (they are the end of the input), the texts' choices from the front.
      std::size_t keyBytes = in.Left() / 2;
      sxt_fuzz::Input keys(in.Here() + (in.Left() - keyBytes), keyBytes);
      PressKeys(machine, keys);
      sxt_fuzz::Input front(in.Here(), in.Left() - keyBytes);
      Lines(machine, front);
      break;
    }
    case 1:
      Numbers(machine, in);
      break;
    default:
      YesNo(machine, in);
      break;
  }
  return 0;
}
