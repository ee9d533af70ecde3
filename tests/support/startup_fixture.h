// Scenarios of the start-up and of colorset: a scripted machine, a fresh
// working directory, and builders for the data files.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/cmdline.h"
#include "formats/formats.h"
#include "startup/startup.h"
#include "support/scratch_dir.h"
#include "support/scripted.h"
#include "support/scripted_fixture.h"
#include "support/star_records.h"
#include "support/tones.h"

namespace sxt_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

inline void SetArgs(std::vector<std::string> args) {
  args.insert(args.begin(), "colorset");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  console::SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

// A usable catalogue: record 60 is "Sirius", record 61 "Vega".
inline std::string UsableCatalogue(int n = 100) {
  return NamedCatalogue(n, {{60, "Sirius"}, {61, "Vega"}});
}

// A complete MEMOIRE.SXT as colorset writes it.
inline std::string MemoryFile(int normal = 23, int title = 31, int focus = 48, int star = 61) {
  const std::string zero = " 0.0000000000E+00\r\n";
  std::string s = "0\r\n0\r\n0\r\n" + std::to_string(normal) + "\r\n" + std::to_string(title) +
                  "\r\n" + std::to_string(focus) + "\r\n";
  for (int i = 1; i <= 19; ++i) s += i == 3 ? " 2.5000000000E+00\r\n" : zero;
  for (int i = 1; i <= 5; ++i) s += "730563\r\n";
  s += std::to_string(star) + "\r\n" + zero + "FIN***\r\n";
  return s;
}

// Line n (1-based) of a CR LF text.
inline std::string LineOf(const std::string& text, int n) {
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) at = text.find("\r\n", at) + 2;
  return text.substr(at, text.find("\r\n", at) - at);
}

inline int ErrorBeeps(const std::vector<sxt_test::ToneEvent>& tones) {
  return static_cast<int>(std::count_if(tones.begin(), tones.end(), IsBeep));
}

class StartUpTest : public ScriptedTest {
 protected:
  StartUpTest() {
    formats::CloseStarCatalogue();
    std::memset(&formats::StarBuffer, 0, sizeof formats::StarBuffer);
    machine.SetDate({2000, 1, 1});
    machine.SetClockMs(((14 * 60 + 30) * 60 + 15) * 1000 + 500);
    SetArgs({});
  }
  ~StartUpTest() override { formats::CloseStarCatalogue(); }
  std::vector<std::string> Entries() const { return EntriesOf(dir); }
  ScratchDir dir;
};

}  // namespace sxt_test
