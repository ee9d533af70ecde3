// Writes the listing of a star catalogue as plain text, one line a record as
// staredit lists it, glyphs in UTF-8:
//   listing_text CATALOGUE > LISTING
#include <cstdio>
#include <cstring>
#include <string>

#include "console/cp850.h"
#include "formats/formats.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: listing_text CATALOGUE\n");
    return 2;
  }
  FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  using formats::RealFixedText;
  auto value = [](const formats::Real6& r) { return formats::Real6ToDouble(r); };
  unsigned char bytes[sizeof(formats::StarRecord)];
  std::string out;
  for (long k = 0; std::fread(bytes, sizeof bytes, 1, in) == 1; ++k) {
    formats::StarRecord r;
    std::memcpy(&r, bytes, sizeof r);
    std::string line =
        std::to_string(k) + "  " + formats::CountedText(r.Name, formats::StarNameMax) +
        "Dec=" + RealFixedText(value(r.Dec1), 8, 4) + RealFixedText(value(r.Dec2), 8, 4) +
        "   SHA=" + RealFixedText(value(r.Sha1), 8, 4) + RealFixedText(value(r.Sha2), 8, 4);
    out += console::GlyphsToUtf8(line);
    out += '\n';
  }
  std::fclose(in);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
