#include "staredit/staredit.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keycodes.h"
#include "formats/formats.h"
#include "screenio/screenio.h"

namespace staredit {

namespace {

// Number of the record being listed; after the listing, the number of records.
// Wider than a record number: a catalogue longer than the editor can reach
// (beyond 32,767) is still listed with its true numbers.
std::int32_t RecordCount = 0;
// Number of the record shown and edited; -1 when the listing ends.
std::int16_t RecordNo = 0;
// Exit code of the last field edit; 0 when the listing ends, Esc ends the editing.
std::uint8_t ExitKey = 0;
// The value of the record-number field.
double RecordNumberValue = 0;
// The text in which the star's name is edited.
std::string NameText;

constexpr int NameMax = formats::StarNameMax;

using formats::RealFixedText;
using formats::StarBuffer;

double Value(const formats::Real6& r) { return formats::Real6ToDouble(r); }

std::string NameOfBuffer() { return formats::CountedText(StarBuffer.Name, NameMax); }

// Name, "Dec=", Dec1 and Dec2, then the SHA label and Sha1 and Sha2; the
// listing and the record display differ only in the label's spacing.
void WriteRecordText(std::string_view shaLabel) {
  console::Write(NameOfBuffer());
  console::Write("Dec=");
  console::Write(RealFixedText(Value(StarBuffer.Dec1), 8, 4));
  console::Write(RealFixedText(Value(StarBuffer.Dec2), 8, 4));
  console::Write(shaLabel);
  console::Write(RealFixedText(Value(StarBuffer.Sha1), 8, 4));
  console::Write(RealFixedText(Value(StarBuffer.Sha2), 8, 4));
}

void ListCatalogue() {
  RecordCount = 0;
  while (!formats::AtEnd()) {
    // The number goes out before the read, so a record cut short still shows it.
    console::WriteInt(RecordCount);
    console::Write("  ");
    formats::ReadNextStarRecord();
    WriteRecordText("   SHA=");
    console::EndLine();
    ++RecordCount;
  }
  RecordNo = -1;
  ExitKey = 0;
  console::EndLine();
}

// The spacing before a numeric field is written in every case; the field is
// edited only while Esc has not been pressed. The edited value replaces the
// stored one, also when the field was left with Esc.
void NumberField(std::string_view spacing, std::string_view mask, formats::Real6& field) {
  console::Write(spacing);
  if (ExitKey == console::ChEsc) return;
  double value = Value(field);
  console::OrRunError(screenio::EditNumber(mask, value, ExitKey));
  field = console::OrRunError(formats::DoubleToReal6(value));
}

void EditPass() {
  RecordNumberValue = RecordNo + 1;
  console::EndLine();
  console::EndLine();
  console::OrRunError(screenio::EditNumber("99", RecordNumberValue, ExitKey));
  RecordNo = static_cast<std::int16_t>(std::trunc(RecordNumberValue));

  // A negative number has no record: it is refused like a number past the
  // end, and in addition nothing is written for it.
  const bool refused = RecordNo < 0;
  if (refused || !formats::ReadStarRecord(RecordNo)) screenio::ErrorBeep();
  console::EndLine();

  console::WriteInt(RecordNo);
  console::Write("  ");
  WriteRecordText("    SHA=");
  console::EndLine();

  NameText = NameOfBuffer();
  console::WriteInt(RecordNo);
  console::Write("  ");
  if (ExitKey != console::ChEsc) screenio::EditLine(NameText, ExitKey);
  // Only the length and the text bytes change; the rest of the field stays.
  formats::StoreCountedString(NameText, StarBuffer.Name, NameMax);

  NumberField("    ", "+90.0000", StarBuffer.Dec1);
  NumberField("    ", "+90.0000", StarBuffer.Dec2);
  NumberField("     ", "360.0000", StarBuffer.Sha1);
  NumberField("     ", "+90.0000", StarBuffer.Sha2);

  if (ExitKey != console::ChEsc && !refused) formats::WriteStarRecord(RecordNo);
}

}  // namespace

void Run() {
  console::SetTextAttr(7);
  console::ClrScr();
  formats::OpenStarCatalogue("stars.SXT");
  ListCatalogue();
  while (ExitKey != console::ChEsc) EditPass();
  formats::CloseStarCatalogue();
}

}  // namespace staredit
