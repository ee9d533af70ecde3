// A gtest fixture around the scripted machine: each test gets a fresh
// ScriptedPlatform, installed as the active console, and helpers that compare
// screen cells (bytes and attributes together) and the cursor.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/keycodes.h"
#include "support/exit_code.h"
#include "support/printable.h"
#include "support/scripted.h"

namespace sxt_test {

// PC keys as the console reads them.
namespace keys {
constexpr console::Key Backspace{console::ChBackspace, 0};
constexpr console::Key Tab{console::ChTab, 0};
constexpr console::Key Enter{console::ChEnter, 0};
constexpr console::Key Esc{console::ChEsc, 0};
constexpr console::Key ShiftTab{0, console::ScanShiftTab};
constexpr console::Key F1{0, console::ScanF(1)};
constexpr console::Key F10{0, console::ScanF(10)};
constexpr console::Key Home{0, console::ScanHome};
constexpr console::Key Up{0, console::ScanUp};
constexpr console::Key PgUp{0, console::ScanPgUp};
constexpr console::Key Left{0, console::ScanLeft};
constexpr console::Key Right{0, console::ScanRight};
constexpr console::Key End{0, console::ScanEnd};
constexpr console::Key Down{0, console::ScanDown};
constexpr console::Key PgDn{0, console::ScanPgDn};
constexpr console::Key Ins{0, console::ScanIns};
constexpr console::Key Del{0, console::ScanDel};
constexpr console::Key Ch(char c) { return console::Key{static_cast<std::uint8_t>(c), 0}; }
}  // namespace keys

using KeyList = std::vector<console::Key>;

// Characters of a text as keys, followed by any extra keys.
inline KeyList Typed(std::string_view chars, std::initializer_list<console::Key> then = {}) {
  KeyList k;
  for (char c : chars) k.push_back(keys::Ch(c));
  k.insert(k.end(), then.begin(), then.end());
  return k;
}

// "(hz,ms) (hz,ms)" for assertion messages.
inline std::string ToneText(const std::vector<sxt_test::ToneEvent>& tones) {
  std::string s;
  for (const auto& t : tones) s += "(" + std::to_string(t.hz) + "," + std::to_string(t.ms) + ") ";
  return s;
}

class ScriptedTest : public ::testing::Test {
 protected:
  ScriptedTest() { console::Install(machine); }

  void Press(const KeyList& ks) {
    for (const auto& k : ks) machine.Press(k);
  }

  // Bytes of n cells from (col, row), not crossing the row's end.
  std::string Text(int col, int row, int n) const {
    return std::string(machine.screen.RowText(row).substr(col - 1, n));
  }

  // The cells from (col, row) on hold exactly these bytes, all in attr.
  ::testing::AssertionResult CellsAre(int col, int row, std::string_view text,
                                      std::uint8_t attr) const {
    std::string attrs;
    bool ok = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const console::Cell& cell = machine.screen.At(col + static_cast<int>(i), row);
      if (cell.ch != static_cast<std::uint8_t>(text[i]) || cell.attr != attr) ok = false;
      attrs += std::to_string(cell.attr) + " ";
    }
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << col << "," << row << ") expected \"" << Printable(text) << "\" in attr "
           << int(attr) << ", found \"" << Printable(Text(col, row, static_cast<int>(text.size())))
           << "\" in attrs " << attrs;
  }

  // Each text stands on the screen from (col, row) in attr; the failure
  // names every one that does not.
  struct TextAt {
    int col, row;
    std::string_view text;
    std::uint8_t attr;
  };
  ::testing::AssertionResult CellsAre(std::initializer_list<TextAt> texts) const {
    std::string failures;
    for (const TextAt& t : texts)
      if (auto r = CellsAre(t.col, t.row, t.text, t.attr); !r)
        failures += std::string(r.message()) + "\n";
    if (failures.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failures;
  }

  // Every cell of the rectangle is a blank in attr.
  ::testing::AssertionResult BlankArea(int col0, int row0, int col1, int row1,
                                       std::uint8_t attr) const {
    for (int r = row0; r <= row1; ++r)
      for (int c = col0; c <= col1; ++c) {
        const console::Cell& cell = machine.screen.At(c, r);
        if (cell.ch != ' ' || cell.attr != attr)
          return ::testing::AssertionFailure()
                 << "cell (" << c << "," << r << ") holds " << int(cell.ch) << " in attr "
                 << int(cell.attr) << ", expected a blank in attr " << int(attr);
      }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult CursorAt(int col, int row) const {
    if (machine.screen.Col() == col && machine.screen.Row() == row)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "cursor at (" << machine.screen.Col() << "," << machine.screen.Row()
           << "), expected (" << col << "," << row << ")";
  }

  sxt_test::ScriptedPlatform machine;
};

}  // namespace sxt_test
