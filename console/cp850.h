// Code page 850, both ways; the program's one UTF-8 decoder; ASCII case and
// digits.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// The glyph that shows a byte on screen (never a control character).
char32_t Cp850Glyph(std::uint8_t b);
// The byte of a typed character 0x20 and above, or nothing when CP850 lacks it.
std::optional<std::uint8_t> UnicodeToCp850(char32_t cp);
// Appends the code point in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// Screen text: every byte as its glyph, in UTF-8.
std::string GlyphsToUtf8(std::string_view bytes);
// Names and other texts: printable bytes as their characters in UTF-8;
// control bytes pass unchanged.
std::string Cp850ToUtf8(std::string_view bytes);
// UTF-8 to CP850; a character that CP850 lacks (or a bad sequence) becomes
// "?" and the result is false. Control characters pass unchanged.
bool Utf8ToCp850(std::string_view utf8, std::string& out);

// UTF-8, one byte at a time. A character is a lead byte C2-DF, E0-EF or F0-F4
// and its continuation bytes, of the shortest form, at most U+10FFFF, not a
// surrogate; anything else is one invalid character.
class Utf8Decoder {
 public:
  enum class Result {
    Char,     // a whole character: CodePoint()
    More,     // a character has begun: feed the next byte
    Invalid,  // the bytes so far, this one included, are one invalid character
    Broken,   // the bytes before this one were one invalid character; this
              // byte is not taken: read it afresh
  };
  Result Feed(std::uint8_t b);
  char32_t CodePoint() const { return cp_; }
  // A character has begun and is not complete.
  bool Pending() const { return left_ > 0; }
  void Reset() { left_ = 0; }

 private:
  char32_t cp_ = 0;
  int left_ = 0;
  int length_ = 0;
};

// What ForEachUtf8 passes for the bytes of an invalid character.
constexpr char32_t Utf8Invalid = 0xFFFFFFFF;

// Calls each(codePoint, bytes) for every character of the UTF-8 text in
// order, with the bytes it took; an invalid character (a bad or cut-short
// sequence) comes as Utf8Invalid with its bytes, never empty.
template <class Each>
void ForEachUtf8(std::string_view utf8, Each each) {
  Utf8Decoder decoder;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    switch (decoder.Feed(static_cast<std::uint8_t>(utf8[i]))) {
      case Utf8Decoder::Result::More:
        break;
      case Utf8Decoder::Result::Char:
        each(decoder.CodePoint(), utf8.substr(begin, i + 1 - begin));
        begin = i + 1;
        break;
      case Utf8Decoder::Result::Invalid:
        each(Utf8Invalid, utf8.substr(begin, i + 1 - begin));
        begin = i + 1;
        break;
      case Utf8Decoder::Result::Broken:
        each(Utf8Invalid, utf8.substr(begin, i - begin));
        begin = i--;  // the byte starts afresh
        break;
    }
  }
  if (decoder.Pending()) each(Utf8Invalid, utf8.substr(begin));
}

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace console
