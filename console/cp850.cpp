#include "console/cp850.h"

#include <array>

namespace console {

namespace {

// The glyph of each byte. 0x00 is a blank; 0x01-0x1F and 0x7F are the PC's
// graphic glyphs; 0xF0 (a soft hyphen) is drawn as "-", since terminals
// disagree on the width of U+00AD.
constexpr std::array<char32_t, 256> Glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x002D, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Reverse map of 0x20-0xFF (0x14 and 0x15 repeat the glyphs of 0xF4 and 0xF5).
struct Reverse {
  struct Entry {
    char32_t cp;
    std::uint8_t byte;
  };
  std::array<Entry, 224> entries{};
  constexpr Reverse() {
    for (int b = 0x20; b <= 0xFF; ++b)
      entries[b - 0x20] = Entry{Glyphs[b], static_cast<std::uint8_t>(b)};
    entries[0xF0 - 0x20].cp = 0x00AD;
    // insertion sort by code point, at compile time
    for (std::size_t i = 1; i < entries.size(); ++i)
      for (std::size_t j = i; j > 0 && entries[j - 1].cp > entries[j].cp; --j) {
        Entry t = entries[j];
        entries[j] = entries[j - 1];
        entries[j - 1] = t;
      }
  }
};
constexpr Reverse ReverseMap{};

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t Cp850Glyph(std::uint8_t b) { return Glyphs[b]; }

std::optional<std::uint8_t> UnicodeToCp850(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<std::uint8_t>(cp);
  std::size_t lo = 0, hi = ReverseMap.entries.size();
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (ReverseMap.entries[mid].cp < cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < ReverseMap.entries.size() && ReverseMap.entries[lo].cp == cp)
    return ReverseMap.entries[lo].byte;
  return std::nullopt;
}

std::string Cp850ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x20 && b < 0x7F)
      out += c;
    else if (b == 0xF0)
      AppendUtf8(out, 0x00AD);
    else if (b == 0x00 || (b < 0x20) || b == 0x7F)
      out += c;  // file names keep control bytes
    else
      AppendUtf8(out, Glyphs[b]);
  }
  return out;
}

std::string GlyphsToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(out, Glyphs[static_cast<std::uint8_t>(c)]);
  return out;
}

Utf8Decoder::Result Utf8Decoder::Feed(std::uint8_t b) {
  if (left_ == 0) {
    if (b < 0x80) {
      cp_ = b;
      return Result::Char;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      cp_ = b & 0x1F;
      length_ = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      cp_ = b & 0x0F;
      length_ = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      cp_ = b & 0x07;
      length_ = 4;
    } else {
      // A continuation byte without a lead, or a byte UTF-8 never uses.
      return Result::Invalid;
    }
    left_ = length_ - 1;
    return Result::More;
  }
  if ((b & 0xC0) != 0x80) {
    left_ = 0;
    return Result::Broken;
  }
  cp_ = (cp_ << 6) | (b & 0x3F);
  if (--left_ > 0) return Result::More;
  static constexpr char32_t MinOf[] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid = cp_ >= MinOf[length_] && cp_ <= 0x10FFFF && !(cp_ >= 0xD800 && cp_ <= 0xDFFF);
  return valid ? Result::Char : Result::Invalid;
}

bool Utf8ToCp850(std::string_view utf8, std::string& out) {
  out.clear();
  bool ok = true;
  ForEachUtf8(utf8, [&](char32_t cp, std::string_view) {
    if (cp < 0x20 || cp == 0x7F) {
      out += static_cast<char>(cp);
    } else if (auto b = cp == Utf8Invalid ? std::nullopt : UnicodeToCp850(cp)) {
      out += static_cast<char>(*b);
    } else {
      out += '?';
      ok = false;
    }
  });
  return ok;
}

}  // namespace console
