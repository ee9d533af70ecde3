// The star catalogue on a file of any bytes: the listing reads every whole
// record as it is on disk and ends with 100 at a record cut short; reads by
// number find exactly the records there are; a write replaces or appends one
// record (zero records in a gap) and changes no other byte. Every record also
// goes through the listing's text, whatever its bytes.
#include <cstring>

#include "formats/formats.h"
#include "fuzz_common.h"

namespace {

constexpr std::size_t RecordSize = sizeof(formats::StarRecord);

std::string BufferBytes() {
  return std::string(reinterpret_cast<const char*>(&formats::StarBuffer), RecordSize);
}

void ListingText() {
  const formats::StarRecord& r = formats::StarBuffer;
  std::string name = formats::CountedText(r.Name, 16);
  SXT_CHECK(name.size() <= 16 && name.size() <= r.Name[0],
            "name of " + std::to_string(name.size()));
  for (const formats::Real6* v : {&r.Dec1, &r.Dec2, &r.Sha1, &r.Sha2}) {
    std::string t = formats::RealFixedText(formats::Real6ToDouble(*v), 8, 4);
    SXT_CHECK(t.size() >= 8 && t.size() <= 45, "listing text \"" + t + "\"");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int writeNumber = static_cast<int>(data[0] % 104) - 2;  // -2 .. 101
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  sxt_fuzz::WriteBytes(sxt_fuzz::Scratch("STARS.SXT"), file);

  sxt_test::ScriptedPlatform machine;
  console::Install(machine);
  std::memset(&formats::StarBuffer, 0, RecordSize);
  const std::string what = "catalogue of " + std::to_string(file.size()) + " bytes";

  // The listing.
  int count = 0;
  sxt_fuzz::Outcome o = sxt_fuzz::Run([&] {
    formats::OpenStarCatalogue(sxt_fuzz::Scratch("stars.SXT"));
    while (!formats::AtEnd()) {
      formats::ReadNextStarRecord();
      SXT_CHECK(BufferBytes() == file.substr(RecordSize * count, RecordSize),
                what + ": record " + std::to_string(count) + " read wrong");
      ListingText();
      ++count;
    }
  });
  const int whole = static_cast<int>(file.size() / RecordSize);
  if (file.size() % RecordSize != 0) {
    SXT_CHECK(o.exitCode == 100 && count == whole,
              what + ": exit " + std::to_string(o.exitCode) + " after " + std::to_string(count));
    formats::CloseStarCatalogue();
    SXT_CHECK(sxt_fuzz::ReadBytes(sxt_fuzz::Scratch("STARS.SXT")) == file,
              what + ": the file changed");
    return 0;
  }
  SXT_CHECK(o.returned && count == whole, what + ": listed " + std::to_string(count));

  // Reads by number.
  for (int n : {-1, 0, whole - 1, whole, whole + 1, writeNumber, 32767, -32768}) {
    std::memset(&formats::StarBuffer, 0x5A, RecordSize);
    bool found = formats::ReadStarRecord(static_cast<std::int16_t>(n));
    SXT_CHECK(found == (n >= 0 && n < whole), what + ": record " + std::to_string(n));
    SXT_CHECK(BufferBytes() == (found ? std::string(file.substr(RecordSize * n, RecordSize))
                                      : std::string(RecordSize, '\x5A')),
              what + ": buffer after reading record " + std::to_string(n));
  }

  // One write: the record's bytes are the file's first bytes turned around.
  std::string record(RecordSize, '\0');
  for (std::size_t i = 0; i < RecordSize; ++i)
    record[i] = static_cast<char>(i < file.size() ? ~file[i] : static_cast<char>(i));
  std::memcpy(&formats::StarBuffer, record.data(), RecordSize);
  o = sxt_fuzz::Run([&] { formats::WriteStarRecord(static_cast<std::int16_t>(writeNumber)); });
  SXT_CHECK(o.returned, what + ": write ended the run with " + std::to_string(o.exitCode));
  std::string expected(file);
  if (writeNumber >= 0) {
    std::size_t at = RecordSize * static_cast<std::size_t>(writeNumber);
    if (expected.size() < at + RecordSize) expected.resize(at + RecordSize, '\0');
    expected.replace(at, RecordSize, record);
  }
  // The record just written reads back, and the end test sees the new size.
  if (writeNumber >= 0) {
    std::memset(&formats::StarBuffer, 0, RecordSize);
    SXT_CHECK(
        formats::ReadStarRecord(static_cast<std::int16_t>(writeNumber)) && BufferBytes() == record,
        what + ": record " + std::to_string(writeNumber) + " does not read back");
    SXT_CHECK(formats::AtEnd() ==
                  (static_cast<std::size_t>(writeNumber + 1) * RecordSize >= expected.size()),
              what + ": end test after the write");
  }
  formats::CloseStarCatalogue();
  SXT_CHECK(sxt_fuzz::ReadBytes(sxt_fuzz::Scratch("STARS.SXT")) == expected,
            what + ": file after writing record " + std::to_string(writeNumber));
  return 0;
}
