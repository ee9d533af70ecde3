// What sights' commands share of a run: the streams and what goes out on
// them, the reference table and the catalogue, the files read, the picture
// to write. Each command reads its options, computes its report and writes
// it as text or as a JSON document (reports.h), in its own file
// (twilight_command.cpp, plan_command.cpp, reduce_command.cpp; noon,
// identify and compass, which work through the DayContext, in
// daycommands.h).
#pragma once
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "console/result.h"
#include "formats/formats.h"
#include "pictures/canvas.h"
#include "sights/daycommands.h"
#include "sights/input.h"
#include "stars/reference.h"

namespace sights {

using nlohmann::json;

struct Context {
  std::ostream& out;
  std::ostream& err;
  std::vector<stars::ReferenceStar> reference;
  std::vector<formats::StarRecord> records;
  std::string note;  // said on the error stream, where the catalogue is missing
  // The picture for --svg and its file, written once the run has succeeded.
  std::string svgPath, svg;
  bool utf8 = true;  // the terminal's locale is UTF-8
  // The standard output holds a JSON document or a text picture, which
  // leave the output filter alone: the document escapes what it holds and
  // is UTF-8 by definition, the picture is drawn for the locale and may
  // carry colour sequences.
  bool rawOutput = false;
  // Where a long output goes as it is made (through the same filter, or raw
  // where `raw`), once nothing can refuse the run any more.
  std::function<void(const std::string&)> emit;
  bool raw = false;
  DayContext day{};  // what noon, identify and compass need of it
  // What the file layer had to tell the user, said first on the error stream.
  std::vector<std::string> notices = {};
};

// A sights file (or a compass file) holds sights of some 40 to 80 bytes a line, up to a day's
// worth of a logging instrument (100,000 of them are reduced within 64 MB):
// a file of more than this is not one, and is not read.
constexpr std::size_t SightsFileMax = 16 << 20;
// The bytes of a text file that may be read, or the message that refuses it
// (not there, not a regular file, beyond maxBytes, a failed read).
console::Result<std::string, console::Message> ReadFile(const std::string& path,
                                                        const std::string& what,
                                                        std::size_t maxBytes);
// A sights file's (or a compass file's) bytes; false after a message.
bool ReadInput(Context& c, const std::string& path, const std::string& what, std::string& bytes);
// The built-in reference table; false after a message.
bool LoadReference(Context& c);
// The catalogue given, or STARS.SXT of the current directory found whatever
// its case; without that one, the reference table's stars.
bool LoadCatalogue(Context& c, const cli::Parsed& p);

// A string that is not UTF-8 would make the library throw: it becomes
// U+FFFD instead, so that the document is always whole and valid UTF-8.
std::string Dump(Context& c, const json& doc);
void Complain(Context& c, const std::string& message);
// Each warning said on the error stream.
void Warn(Context& c, const std::vector<std::string>& warnings);
// The picture for --svg, written whole; false after a message.
bool WriteSvg(Context& c);
// --svg: the picture to write once the run succeeds; --chart: the text
// picture, which takes the place of the text on standard output. False after
// a message when they cannot go together.
bool ChartOptions(Context& c, const cli::Parsed& p);
// A text picture for standard output, drawn for the locale.
std::string TextPicture(Context& c, const pictures::TextCanvas& canvas);

// The commands: the exit code.
int TwilightCommand(Context& c, const cli::Parsed& p);
int PlanCommand(Context& c, const cli::Parsed& p);
int ReduceCommand(Context& c, const cli::Parsed& p);

// The command table, its handlers working in `c`.
cli::Program MakeProgram(Context& c);

}  // namespace sights
