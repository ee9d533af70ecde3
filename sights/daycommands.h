// The commands of the navigator's day beside the twilight, the plan and the
// reduction: noon (the meridian passage on the moving ship), identify (the
// body seen at an altitude and azimuth) and compass (the compass error, and
// the deviation curve from a file of bearings): their table, and what they
// need of the program around them. (What the reduction takes of them, the
// noon run and the unknown bodies of a sights file, is in reports.h.)
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "formats/formats.h"
#include "sights/bodies.h"
#include "sights/input.h"
#include "stars/reference.h"

namespace sights {

// What the commands need of the program around them.
struct DayContext {
  // The whole text of a successful run; `raw` for a JSON document or a text
  // picture, which leave the output filter alone.
  std::function<void(const std::string& text, bool raw)> write;
  std::function<void(const std::string& message)> complain;
  // The reference table and the catalogue loaded (--catalogue); false after
  // a message.
  std::function<bool(const cli::Parsed&)> load;
  const std::vector<stars::ReferenceStar>* reference = nullptr;
  const std::vector<formats::StarRecord>* records = nullptr;
  // A name given on the command line as the file system knows it.
  std::function<std::string(const std::string&)> fileName;
  // A text file's bytes; false after a message.
  std::function<bool(const std::string& path, const std::string& what, std::string& bytes)> read;
  // The SVG to write to `path` once the run has succeeded.
  std::function<void(const std::string& path, const std::string& svg)> svg;
  // Says each warning of a report on the error stream.
  std::function<void(const std::vector<std::string>& warnings)> warn;
  bool utf8 = true;
};

// The options the commands share with the others of the program.
struct DayOptions {
  cli::Option position, date, dut1, json, svg, chart, catalogue, wait;
};

std::vector<cli::Command> DayCommands(DayContext& c, const DayOptions& o);

}  // namespace sights
