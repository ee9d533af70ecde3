// The daily pages printed: two A4 pages a day, as a printed almanac's
// spread (left: Aries, the planets and the stars; right: the Sun, the Moon
// and the events), drawn with cairo in the DejaVu fonts.
#pragma once
#include <memory>
#include <string>

#include "almanac/day.h"
#include "almanac/report.h"
#include "console/result.h"

namespace almanac {

// The fonts' files (fonts-dejavu-core).
extern const char* const FontDirectory;

class PdfPages {
 public:
  PdfPages();
  ~PdfPages();
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;
  // A French message where a font cannot be loaded, or cairo cannot begin.
  console::StatusOf<console::Message> Open(const Source& source);
  void Add(const Day& day);
  // The document's bytes, or a message where cairo failed.
  console::Result<std::string, console::Message> Finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace almanac
