#include "stars/names.h"

#include "console/cp850.h"
#include "formats/formats.h"

namespace stars {

namespace {

// Lower case and without accent, for U+00C0 to U+00FF; 0 where the letter
// folds to itself or is not a letter.
char32_t FoldLatin1(char32_t c) {
  // À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï Ð Ñ Ò Ó Ô Õ Ö × Ø Ù Ú Û Ü Ý Þ ß
  static constexpr char32_t upper[32] = {U'a',      U'a', U'a', U'a', U'a', U'a', U'\u00e6', U'c',
                                         U'e',      U'e', U'e', U'e', U'i', U'i', U'i',      U'i',
                                         U'\u00f0', U'n', U'o', U'o', U'o', U'o', U'o',      0,
                                         U'\u00f8', U'u', U'u', U'u', U'u', U'y', U'\u00fe', 0};
  // à á â ã ä å æ ç è é ê ë ì í î ï ð ñ ò ó ô õ ö ÷ ø ù ú û ü ý þ ÿ
  static constexpr char32_t lower[32] = {U'a', U'a', U'a', U'a', U'a', U'a', 0,    U'c',
                                         U'e', U'e', U'e', U'e', U'i', U'i', U'i', U'i',
                                         0,    U'n', U'o', U'o', U'o', U'o', U'o', 0,
                                         0,    U'u', U'u', U'u', U'u', U'y', 0,    U'y'};
  if (c >= 0xC0 && c < 0xE0) return upper[c - 0xC0];
  if (c >= 0xE0 && c <= 0xFF) return lower[c - 0xE0];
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
