// A command-line program's commands declared once, in a table: each command
// with its options, its positional arguments and its handler. Parsing,
// validation, the French error messages and the help texts all come from
// that table.
#pragma once
#include <any>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cli {

constexpr int ExitUsage = 2;  // bad usage: a message, the usage line, nothing done

// The suite's version, as the build gives it ("1.1.0").
std::string BuildVersion();

// A value's check: empty when the value is good, else the whole French
// message (which should name the option).
using Check = std::function<std::string(const std::string& option, const std::string& value)>;

// One of the values an option takes: the value the handler is given, and
// the other spellings accepted for it (the French words the help shows
// beside an English value, or the reverse), which the parser turns into it.
struct Choice {
  std::string value;
  std::vector<std::string> also;
};

// A value names a file when its name says so: "F", or a name that begins
// with FICHIER or CATALOGUE (FICHIER.csv). The bash completions offer file
// names there.
bool NamesFile(const std::string& valueName);

// An option's value read into what the handler takes (a date, a position,
// an angle, a number within its range): the value, or an empty std::any
// when the text is not one, which the option's check then explains.
using Read = std::function<std::any(const std::string& value)>;

// A Read from a function of the text that gives a std::optional<T>.
template <class T, class F>
Read Reads(F read) {
  return [read](const std::string& value) -> std::any {
    std::optional<T> x = read(value);
    return x ? std::any(*x) : std::any();
  };
}

struct Option {
  std::string name;       // "--date"
  std::string valueName;  // "D"; empty for a flag, which takes no value
  std::string help;       // lines separated by '\n', indented under the first
  Check check;            // optional
  bool required = false;  // the command refuses to run without it
  // The values it takes, when they are a list; the check, if any, sees the
  // value a spelling stands for. Empty: any value (the check decides).
  std::vector<Choice> choices = {};
  // The value may be left out: given only as --name=VALUE, and "" when the
  // option stands alone.
  bool valueOptional = false;
};

struct Positional {
  std::string name;  // as the usage line shows it: "CATALOGUE"
  bool required = false;
  std::string missing;  // the message when a required one is absent
};

struct Command;

// What the command line gave: the command, option values by name ("" for a
// flag given), the positional arguments in order.
struct Parsed {
  const Command* command = nullptr;
  std::map<std::string, std::string> values;
  std::vector<std::string> positionals;
  bool Has(const std::string& option) const { return values.count(option) != 0; }
  // The option's value, or `otherwise` when it was not given.
  std::string Value(const std::string& option, const std::string& otherwise = "") const;
  // The values of the options that have a Read, as read.
  std::map<std::string, std::any> read;
  // The value of an option with a Read of T, or `otherwise` when it was not given.
  template <class T>
  T Get(const std::string& option, T otherwise) const {
    auto it = read.find(option);
    return it == read.end() ? otherwise : std::any_cast<T>(it->second);
  }
  // The same, or nothing when it was not given.
  template <class T>
  std::optional<T> Find(const std::string& option) const {
    auto it = read.find(option);
    return it == read.end() ? std::nullopt : std::optional<T>(std::any_cast<T>(it->second));
  }
};

// A command's work: its exit code.
using Handler = std::function<int(const Parsed&)>;

struct Command {
  std::string name;
  std::string what;  // the description under the usage line of its help
  std::vector<Option> options;
  std::vector<Positional> positionals;  // the required ones first
  Handler handler;
  std::string usage;  // empty: made from the options and positionals
  // What closes this command's help (the files it reads, its exit codes);
  // empty: the program's footer.
  std::string footer = {};
  // Command lines shown under "Exemples :" in its help, each of which runs
  // as printed in a directory that holds a catalogue STARS.SXT.
  std::vector<std::string> examples = {};
};

struct Program {
  std::string name;         // "starcat"
  std::string usage;        // "starcat COMMANDE [OPTIONS] [CATALOGUE]"
  std::string description;  // under the usage line of the main help
  std::vector<Command> commands;
  std::string footer;  // closes the main help, and a command's help without one of its own
  std::string version = BuildVersion();  // what --version prints after the name
  // The options whose value is read once, by name, for every command that
  // declares them: the handler takes the value read (Parsed::Get), and the
  // option's check only gives the message of a value that does not read.
  std::map<std::string, Read> reads = {};
  // One command without a name (`almanac [OPTIONS]`): no command word on
  // the line, and its help is the program's.
  bool Single() const;
};

// Where the texts go: the caller's streams (which may fold UTF-8 to ASCII).
struct Streams {
  std::function<void(const std::string&)> out;
  std::function<void(const std::string&)> err;
};

// Today's date in UTC, YYYY-MM-DD: what a date option means when it is not
// given.
std::string TodayUtc();
// The same date as the calendar's.
std::chrono::year_month_day TodayUtcDate();

// A bash completion script for the program, made from its table: the
// commands, each command's options, an option's listed values (every
// spelling), and file names where a value or an argument names a file.
std::string BashCompletion(const Program& program);

std::string UsageOf(const Program& program, const Command& command);
std::string MainHelp(const Program& program);
std::string CommandHelp(const Program& program, const Command& command);

// The outcome of reading a command line.
struct Outcome {
  enum Kind { Run, Help, Error } kind = Error;  // Help: also --version and the completions
  const Command* command = nullptr;             // the command found, if any
  Parsed parsed;
  std::string text;  // Help: the help; Error: the message alone
};

// args[0] is the program as invoked, args[1] the command (none for a
// Single() program, whose options start at args[1]). Options may come
// as "--name value" or "--name=value", anywhere after the command; "--"
// ends them; "--help" or "-h" anywhere asks for the command's help,
// "--version" anywhere for the program's name and version;
// "--bash-completion" in place of the command prints the completion script
// (for the build, which installs it). The
// checks run after the whole line is read, in the order the options are
// declared; an option given twice keeps its last value.
Outcome Parse(const Program& program, const std::vector<std::string>& args);

// Parse, then: the help on `out` (exit 0); or "PROG : message", the usage
// line and where to read more on `err` (exit 2); or the command's handler.
int Run(const Program& program, const std::vector<std::string>& args, const Streams& streams);

// A date option (--date): the suite's date, YYYY-MM-DD of 1900 to 2199, read
// for a program's `reads` (the handler gets a std::chrono::year_month_day),
// and its check's message for a value that does not read.
Read ReadDate();
std::string CheckDate(const std::string& option, const std::string& value);

// The --wait[=S] option of a program that reads or writes shared files:
// wait for the program that holds a file, at most S seconds when given.
// `what` completes the help: "le catalogue".
Option WaitOption(const std::string& what);
// Its value read: the limit in seconds, 0 for none (the option alone); nothing
// for a value that is not a number of seconds over 0 and within a year.
std::optional<double> WaitSeconds(const std::string& value);
// The Read of --wait for a program's `reads`: the handler gets the limit.
Read ReadWait();
// Its limit in seconds: 0 without one (or without the option); the value
// read when the program reads --wait (ReadWait), else read here.
double WaitLimit(const Parsed& parsed);

}  // namespace cli
