// The lines file loader, through the whole start-up: a usable catalogue, a
// complete MEMOIRE.SXT and a DROITES.SXT of any bytes. The start-up either
// ends with 100 (a header or a record cut short) or loads exactly the
// records that the header's 8-bit count and the file's size allow, with the
// count corrected in memory only; nothing is written to the file, and no
// element of the table beyond those loaded changes.
#include <cstring>

#include "console/cmdline.h"
#include "formats/formats.h"
#include "fuzz_common.h"
#include "startup/startup.h"

namespace {

constexpr std::size_t RecordSize = sizeof(startup::PositionLineRecord);
constexpr std::uint8_t Untouched = 0xA5;

std::string Catalogue() {
  std::string bytes;
  for (int k = 0; k < 61; ++k) {
    std::string name = k == 60 ? "Sirius" : "Star " + std::to_string(k);
    std::string record(41, '\0');
    record[0] = static_cast<char>(name.size());
    record.replace(1, 16, (name + std::string(16, ' ')).substr(0, 16));
    bytes += record;
  }
  return bytes;
}

std::string Memory() {
  const std::string zero = " 0.0000000000E+00\r\n";
  std::string s = "0\r\n0\r\n0\r\n23\r\n31\r\n48\r\n";
  for (int i = 1; i <= 19; ++i) s += i == 3 ? " 2.5000000000E+00\r\n" : zero;
  for (int i = 1; i <= 5; ++i) s += "730563\r\n";
  return s + "60\r\n" + zero + "FIN***\r\n";
}

startup::PositionLineRecord Template() {
  startup::PositionLineRecord t{};
  startup::SetRecordTotal(t, 2);
  t.Bytes[8] = 'N';
  t.Bytes[9] = 'd';
  std::memset(t.Bytes + 10, 205, RecordSize - 10);
  return t;
}

std::string RecordText(const startup::PositionLineRecord& r) {
  return sxt_fuzz::Show(std::string_view(reinterpret_cast<const char*>(r.Bytes), RecordSize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    sxt_fuzz::WriteBytes(sxt_fuzz::Scratch("STARS.SXT"), Catalogue());
    sxt_fuzz::WriteBytes(sxt_fuzz::Scratch("MEMOIRE.SXT"), Memory());
    return true;
  }();
  if (!ready) std::abort();

  const std::string_view file(reinterpret_cast<const char*>(data), size);
  sxt_fuzz::WriteBytes(sxt_fuzz::Scratch("DROITES.SXT"), file);

  sxt_test::ScriptedPlatform machine;
  console::Install(machine);
  // The files by absolute paths: the working directory stays the fuzzer's.
  static std::string stars = sxt_fuzz::Scratch("stars"), memory = sxt_fuzz::Scratch("memoire");
  char name[] = "colorset";
  char* argv[] = {name, stars.data(), memory.data(), nullptr};
  console::SetCommandLine(3, argv);
  formats::CloseStarCatalogue();
  std::memset(&formats::StarBuffer, 0, sizeof formats::StarBuffer);
  for (auto& r : startup::LineTable) std::memset(r.Bytes, Untouched, RecordSize);

  sxt_fuzz::Outcome o = sxt_fuzz::Run(startup::StartUp);

  // What the header and the size allow.
  bool cutShort = size < RecordSize;
  int loaded = 0;  // line records read into elements 1..loaded
  startup::PositionLineRecord header{};
  if (!cutShort) {
    std::memcpy(header.Bytes, data, RecordSize);
    const auto n =
        static_cast<int>((static_cast<std::uint32_t>(startup::RecordTotal(header)) - 1) & 0xFF);
    for (int i = 1; i <= n; ++i) {
      if (size <= RecordSize * i) {
        startup::SetRecordTotal(header, i);
        break;
      }
      if (size < RecordSize * (i + 1)) {
        cutShort = true;
        break;
      }
      loaded = i;
    }
  }

  const std::string what = "lines file of " + std::to_string(size) + " bytes, header " +
                           (size >= RecordSize ? RecordText(header) : std::string("-"));
  SXT_CHECK(sxt_fuzz::ReadBytes(sxt_fuzz::Scratch("DROITES.SXT")) == file,
            what + ": the file changed");
  if (cutShort) {
    SXT_CHECK(o.exitCode == 100, what + ": exit " + std::to_string(o.exitCode));
    return 0;
  }
  SXT_CHECK(o.returned && !startup::Interrupted, what + ": exit " + std::to_string(o.exitCode));
  SXT_CHECK(std::memcmp(startup::LineTable[0].Bytes, header.Bytes, RecordSize) == 0,
            what + ": element 0 is " + RecordText(startup::LineTable[0]));
  for (int i = 1; i < startup::LineTableSize; ++i) {
    startup::PositionLineRecord want;
    if (i <= loaded)
      std::memcpy(want.Bytes, data + RecordSize * i, RecordSize);
    else if (i == 1)
      want = Template();
    else
      std::memset(want.Bytes, Untouched, RecordSize);
    SXT_CHECK(std::memcmp(startup::LineTable[i].Bytes, want.Bytes, RecordSize) == 0,
              what + ": element " + std::to_string(i) + " is " + RecordText(startup::LineTable[i]));
  }
  return 0;
}
