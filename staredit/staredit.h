// The star catalogue editor: lists "stars.SXT" of the current directory, then
// edits its records by number until Esc.
#pragma once
#include <cstdint>
#include <string>

namespace staredit {

// Number of the record being listed; after the listing, the number of records.
extern std::int16_t RecordCount;
// Number of the record shown and edited; -1 when the listing ends.
extern std::int16_t RecordNo;
// Exit code of the last field edit; 0 when the listing ends, 27 ends the editing.
extern std::uint8_t ExitKey;
// The value of the record-number field.
extern double RecordNumberValue;
// The text in which the star's name is edited.
extern std::string NameText;

// Clears the screen, lists the catalogue and runs the editing loop; returns
// once the catalogue is closed. A file failure ends the run with its
// run-time error.
void Run();

}  // namespace staredit
