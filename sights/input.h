// What a navigator writes: angles as the almanac writes them, positions,
// dates and times, and the sights file.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/result.h"
#include "sights/bodies.h"

namespace sights {

// "52°14.3′", "52°14.3'", "52 14.3", "52°", or decimal degrees "52.2383";
// a sign only where `signedOk` (decimal degrees, or before the degrees).
std::optional<double> ParseAngle(std::string_view text, bool signedOk = false);

struct Position {
  double lat = 0, lon = 0;  // degrees, north and east positive
};
// "N 47°30.0′ W 5°12.0′", "47°30.0′N 005°12.0′W", or "47.5 -5.2"; E, W or O
// (ouest) for the longitude.
std::optional<Position> ParsePosition(std::string_view text);
// "HH:MM" or "HH:MM:SS".
bool ParseTime(std::string_view text, int& hour, int& minute, int& second);
// The message of a time its day does not have (second 60 but in a leap
// second), quoting the date and the time as written.
std::string LeapSecondMessage(const std::string& date, const std::string& time);
// The message of an option's time of day that does not read (an option's
// check, as cli::Check takes it).
std::string CheckTime(const std::string& option, const std::string& value);

// What the files a navigator writes (sights, compass bearings) share: the
// lines of the text, each without its comment (from "#" on), the first
// line number 1; a line's words, split at blanks; a text without its
// blanks at either end.
std::vector<std::string_view> FileLines(std::string_view text);
std::vector<std::string> Words(std::string_view text);
std::string_view Trim(std::string_view text);

enum class Limb { None, Lower, Upper };

struct RawSight {
  int line = 0;
  Instant time;
  std::string body;  // as written, blanks between words made single
  Limb limb = Limb::None;
  double hs = 0;  // degrees
  // The true azimuth written after the altitude ("Zv 055"), which lets an
  // unknown body ("?") be named.
  std::optional<double> zv;
};

struct SightsFile {
  std::optional<Position> position;
  double course = 0, speed = 0;  // degrees true, knots
  double eye = 0;                // metres
  double index = 0;              // minutes, positive on the arc
  double temperature = 10, pressure = 1010;
  double dut1 = 0;
  std::optional<double> sigma;  // the sights' standard error, minutes, where stated
  std::optional<Instant> fix;
  int fixLine = 0;
  // "noon [MINUTES]": the Sun sights that many minutes (30 by default) or
  // less from the meridian passage form a noon run.
  std::optional<double> noonWindow;
  int noonLine = 0;
  std::vector<RawSight> sights;
};

// What keeps a file a navigator wrote from being read or reduced: the
// failure of the readers and reductions below, which return
// console::Result<T, InputError>.
struct InputError {
  int line = 0;  // 0: the file as a whole
  std::string message;
};
// The message as the commands say it: the file's name, the line where
// there is one, the message.
std::string InputErrorText(const std::string& path, const InputError& error);

// Reads a sights file: UTF-8 with or without a byte order mark, or
// Windows-1252 where the bytes are not UTF-8. "#" begins a comment; a
// setting line is a keyword (English or French, any case) and its value; any
// other line is a sight "YYYY-MM-DD HH:MM[:SS] BODY [LL|UL] HS [Zv ZN]". Angles and
// numbers take the decimal comma as well as the point, º and ˚ for the
// degree sign, ’ and ´ for the minute sign, and a blank after the degree
// sign. The times are checked against 1900-2199 and against each other (all
// within 24 h of one another, the fix's time too); the bodies are not looked
// up here. Messages quote the text as written.
console::Result<SightsFile, InputError> ReadSightsFile(std::string_view text);

}  // namespace sights
