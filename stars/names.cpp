#include "stars/names.h"

#include "console/cp850.h"
#include "console/text.h"
#include "formats/formats.h"

namespace stars {

namespace {

// Lower case and without accent, for U+00C0 to U+00FF; 0 where the letter
// folds to itself or is not a letter. Æ, Ð, Ø and Þ, which have no ASCII
// likeness, fold to their lower case; ×, ß, ÷ and the other lower-case
// letters without one stay.
char32_t FoldLatin1(char32_t c) {
  if (c < 0xC0 || c > 0xFF) return 0;
  if (char a = console::Latin1Letter(c)) return static_cast<char32_t>(a | 0x20);
  if (c < 0xDF && c != 0xD7) return c + 0x20;
  return 0;
}

}  // namespace

std::string FoldName(std::string_view s) {
  std::string out;
  console::ForEachUtf8(s, [&](char32_t c, std::string_view bytes) {
    if (c == console::Utf8Invalid) {
      out += bytes;
      return;
    }
    if (c == U'.') return;
    if (c >= U'A' && c <= U'Z') c += 32;
    if (char32_t f = FoldLatin1(c)) c = f;
    console::AppendUtf8(out, c);
  });
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string RecordNameUtf8(const unsigned char* field) {
  return console::Cp850ToUtf8(formats::CountedText(field, formats::StarNameMax));
}

}  // namespace stars
