#include "starcat/names.h"

#include "console/cp850.h"
#include "formats/formats.h"

namespace starcat {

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
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool good = len > 0 && i + len <= s.size();
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; good && k < len; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) good = false;
      c = (c << 6) | (t & 0x3F);
    }
    if (!good) {
      out += s[i];
      ++i;
      continue;
    }
    i += len;
    if (c == U'.') continue;
    if (c >= U'A' && c <= U'Z') c += 32;
    if (char32_t f = FoldLatin1(c)) c = f;
    console::AppendUtf8(out, c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string RecordNameUtf8(const unsigned char* field) {
  return console::Cp850ToUtf8(formats::CountedText(field, 16));
}

}  // namespace starcat
