// Star names as they are compared: no case, no accents, no dots, no trailing blanks.
#pragma once
#include <string>
#include <string_view>

namespace stars {

// The folded form of a UTF-8 name: letters in lower case, Latin letters
// without their accents (é, È, ê give e; æ, ø, ß stay), dots removed, then
// trailing blanks removed. A bad UTF-8 sequence is kept byte for byte.
std::string FoldName(std::string_view utf8);

// The name field of a record (counted string of maximum 16, code page 850)
// as UTF-8 text, control bytes unchanged.
std::string RecordNameUtf8(const unsigned char* field);

}  // namespace stars
