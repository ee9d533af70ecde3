// The PC's key codes by name: the character codes of the control keys the
// programs act on (Key::ch), and the scan codes of the extended keys
// (Key::scan, with Key::ch 0). A field's exit code is one of these: the
// character code of Tab, Enter or Esc, or the scan code of the key that ended
// it.
#pragma once
#include <cstdint>

namespace console {

// Character codes.
constexpr std::uint8_t ChBackspace = 8, ChTab = 9, ChEnter = 13, ChEsc = 27;

// Scan codes of the editing and cursor keys, plain and with Ctrl.
constexpr std::uint8_t ScanShiftTab = 15;
constexpr std::uint8_t ScanHome = 71, ScanUp = 72, ScanPgUp = 73;
constexpr std::uint8_t ScanLeft = 75, ScanCentre = 76, ScanRight = 77;
constexpr std::uint8_t ScanEnd = 79, ScanDown = 80, ScanPgDn = 81;
constexpr std::uint8_t ScanIns = 82, ScanDel = 83;
constexpr std::uint8_t ScanCtrlLeft = 115, ScanCtrlRight = 116, ScanCtrlEnd = 117;
constexpr std::uint8_t ScanCtrlPgDn = 118, ScanCtrlHome = 119, ScanCtrlPgUp = 132;

// Ctrl-@ (Ctrl-2), the one control character the PC gives as a scan code.
constexpr std::uint8_t ScanCtrlAt = 3;

// Not keys of the PC: the marks a terminal puts around pasted text (bracketed
// paste). Between them come only the pasted characters; a field takes them as
// one edit. No PC scan code uses these numbers.
constexpr std::uint8_t ScanPasteBegin = 240, ScanPasteEnd = 241;

// Alt + a character key: each row of the keyboard is a run of consecutive
// scan codes from the first key of the row; Backspace and Enter have one
// code each.
constexpr std::uint8_t ScanAlt1 = 120, ScanAltQ = 16, ScanAltA = 30, ScanAltBackslash = 43;
constexpr std::uint8_t ScanAltBackspace = 14, ScanAltEnter = 28;

// Function keys F1-F12, plain and with Shift, Ctrl or Alt: F1-F10 are runs
// of ten, F11 and F12 come later in pairs.
constexpr std::uint8_t ScanF(int n) {
  return static_cast<std::uint8_t>(n <= 10 ? 58 + n : 122 + n);
}
constexpr std::uint8_t ScanShiftF(int n) {
  return static_cast<std::uint8_t>(n <= 10 ? 83 + n : 124 + n);
}
constexpr std::uint8_t ScanCtrlF(int n) {
  return static_cast<std::uint8_t>(n <= 10 ? 93 + n : 126 + n);
}
constexpr std::uint8_t ScanAltF(int n) {
  return static_cast<std::uint8_t>(n <= 10 ? 103 + n : 128 + n);
}
static_assert(ScanF(1) == 59 && ScanF(10) == 68 && ScanF(11) == 133 && ScanF(12) == 134);
static_assert(ScanShiftF(11) == 135 && ScanCtrlF(11) == 137 && ScanAltF(12) == 140);

}  // namespace console
