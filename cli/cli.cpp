#include "cli/cli.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "units/units.h"

namespace cli {

std::chrono::year_month_day TodayUtcDate() {
  return std::chrono::year_month_day{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
}

std::string TodayUtc() { return units::IsoDate(TodayUtcDate()); }

#ifndef SXT_VERSION
#error "the build gives SXT_VERSION"
#endif
std::string BuildVersion() { return SXT_VERSION; }

bool NamesFile(const std::string& valueName) {
  return valueName == "F" || valueName.rfind("FICHIER", 0) == 0 ||
         valueName.rfind("CATALOGUE", 0) == 0;
}

namespace {

const Option* FindOption(const Command& c, const std::string& name) {
  for (const Option& o : c.options)
    if (o.name == name) return &o;
  return nullptr;
}

std::string OptionLabel(const Option& o) {
  if (o.valueName.empty()) return o.name;
  return o.valueOptional ? o.name + "[=" + o.valueName + "]" : o.name + " " + o.valueName;
}

// "  --date D       text", continuation lines under the text, the labels
// padded to the widest of the list.
std::string OptionBlock(const std::vector<const Option*>& options, bool version = false) {
  std::size_t width = std::string(version ? "--version" : "--help").size();
  for (const Option* o : options) width = std::max(width, OptionLabel(*o).size());
  width += 2;
  std::string s;
  auto add = [&](const std::string& label, const std::string& help) {
    std::string pad(width - label.size(), ' ');
    s += "  " + label + pad;
    std::size_t start = 0;
    for (;;) {
      std::size_t end = help.find('\n', start);
      s += help.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
      if (end == std::string::npos || end + 1 >= help.size()) break;
      start = end + 1;
      s += std::string(2 + width, ' ');
    }
  };
  for (const Option* o : options) add(OptionLabel(*o), o->help);
  add("--help", "cette aide");
  if (version) add("--version", "le nom et la version du programme");
  return s;
}

Outcome ParseCommand(const Program& program, const Command& command,
                     const std::vector<std::string>& args);

// A text to print instead of running: a help, the version, the completions.
Outcome Said(const std::string& text, const Command* c = nullptr) {
  Outcome o;
  o.kind = Outcome::Help;
  o.command = c;
  o.text = text;
  return o;
}

std::string VersionText(const Program& program) {
  return program.name + " " + program.version + "\n";
}

Outcome Fail(const Command* c, const std::string& message) {
  Outcome o;
  o.kind = Outcome::Error;
  o.command = c;
  o.text = message;
  return o;
}

}  // namespace

std::string Parsed::Value(const std::string& option, const std::string& otherwise) const {
  auto it = values.find(option);
  return it == values.end() ? otherwise : it->second;
}

std::string UsageOf(const Program& program, const Command& c) {
  if (!c.usage.empty()) return c.usage;
  std::string s = c.name.empty() ? program.name : program.name + " " + c.name;
  for (const Option& o : c.options)
    s += o.required ? " " + OptionLabel(o) : " [" + OptionLabel(o) + "]";
  for (const Positional& p : c.positionals) s += p.required ? " " + p.name : " [" + p.name + "]";
  return s;
}

std::string MainHelp(const Program& program) {
  std::string s =
      "Utilisation : " + program.usage + "\n" + program.description + "\n\nCommandes :\n";
  for (const Command& c : program.commands) s += "  " + UsageOf(program, c) + "\n";
  // Every option once, in the order the commands first declare them.
  std::vector<const Option*> all;
  for (const Command& c : program.commands)
    for (const Option& o : c.options)
      if (std::none_of(all.begin(), all.end(), [&](const Option* a) { return a->name == o.name; }))
        all.push_back(&o);
  s += "\nOptions :\n" + OptionBlock(all, true) + "\n" + program.footer;
  s += "« " + program.name + " COMMANDE --help » décrit une commande.\n";
  return s;
}

std::string CommandHelp(const Program& program, const Command& c) {
  std::string s = "Utilisation : " + UsageOf(program, c) + "\n" + c.what + "\n";
  // A program of one command: its help is the program's, --version included.
  if (!c.options.empty() || program.Single()) {
    std::vector<const Option*> own;
    for (const Option& o : c.options) own.push_back(&o);
    s += "\nOptions :\n" + OptionBlock(own, program.Single());
  }
  if (!c.examples.empty()) {
    s += "\nExemples :\n";
    for (const std::string& e : c.examples) s += "  " + e + "\n";
  }
  return s + "\n" + (c.footer.empty() ? program.footer : c.footer);
}

namespace {

// A word as bash reads it between single quotes.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char ch : s) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

std::string Words(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return Quoted(s);
}

// The part of the completion function for one command: its options in
// opts, and from the word before the one completed, what that word takes
// (values, files, nothing); else its arguments' file names.
std::string CompletionOfCommand(const Command& c, bool single, const std::string& indent) {
  std::vector<std::string> opts;
  std::string valueCases;
  for (const Option& o : c.options) {
    opts.push_back(o.name);
    // A value that may be left out comes only after "=": the next word is
    // not the option's.
    if (o.valueName.empty() || o.valueOptional) continue;
    std::vector<std::string> spellings;
    for (const Choice& ch : o.choices) {
      spellings.push_back(ch.value);
      spellings.insert(spellings.end(), ch.also.begin(), ch.also.end());
    }
    if (!spellings.empty())
      valueCases += indent + "  " + o.name + ") values=" + Words(spellings) + " ;;\n";
    else if (NamesFile(o.valueName))
      valueCases += indent + "  " + o.name + ") files=1 ;;\n";
    else
      valueCases += indent + "  " + o.name + ") return 0 ;;\n";
  }
  opts.push_back("--help");
  if (single) opts.push_back("--version");
  bool fileArgument = std::any_of(c.positionals.begin(), c.positionals.end(),
                                  [](const Positional& p) { return NamesFile(p.name); });
  std::string s = indent + "opts=" + Words(opts) + "\n";
  if (!valueCases.empty()) s += indent + "case $prev in\n" + valueCases + indent + "esac\n";
  s += indent + "[ -n \"$values$files\" ] || [ -n \"$value\" ] || [[ $cur == -* ]] || files=" +
       std::string(fileArgument ? "1" : "''") + "\n";
  return s;
}

}  // namespace

std::string BashCompletion(const Program& program) {
  std::string fn = "_sxt_" + program.name;
  for (char& ch : fn)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  std::string s = "# bash completion for " + program.name + ", made from its commands' table by\n" +
                  "# `" + program.name + " --bash-completion`.\n" + fn + "() {\n" +
                  "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n" +
                  "  local values='' opts='' files='' value=''\n" + "  COMPREPLY=()\n";
  if (!program.Single()) {
    std::vector<std::string> commands;
    for (const Command& c : program.commands) commands.push_back(c.name);
    commands.insert(commands.end(), {"--help", "--version"});
    s += "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
         "    COMPREPLY=($(compgen -W " +
         Words(commands) +
         " -- \"$cur\"))\n"
         "    return 0\n"
         "  fi\n";
  }
  s += "  # --name=value: the value after the sign (a word of its own where\n"
       "  # COMP_WORDBREAKS holds it)\n"
       "  if [ \"$prev\" = = ] && [ \"$COMP_CWORD\" -gt 2 ]; then\n"
       "    prev=${COMP_WORDS[COMP_CWORD-2]}; value=1\n"
       "  elif [ \"$cur\" = = ]; then cur=''; value=1\n"
       "  elif [[ $cur == --*=* ]]; then prev=${cur%%=*}; cur=${cur#*=}; value=1; fi\n";
  if (program.Single()) {
    s += CompletionOfCommand(program.commands[0], true, "  ");
  } else {
    s += "  case ${COMP_WORDS[1]} in\n";
    for (const Command& c : program.commands)
      s += "    " + c.name + ")\n" + CompletionOfCommand(c, false, "      ") + "      ;;\n";
    s += "    *) return 0 ;;\n  esac\n";
  }
  s += "  if [ -n \"$values\" ]; then\n"
       "    COMPREPLY=($(compgen -W \"$values\" -- \"$cur\"))\n"
       "  elif [ -n \"$files\" ]; then\n"
       "    compopt -o filenames 2>/dev/null\n"
       "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
       "  elif [ -z \"$value\" ] && [[ $cur == -* ]]; then\n"
       "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
       "  fi\n"
       "  return 0\n"
       "}\n"
       "complete -F " +
       fn + " " + program.name + "\n";
  return s;
}

bool Program::Single() const { return commands.size() == 1 && commands[0].name.empty(); }

Outcome Parse(const Program& program, const std::vector<std::string>& args) {
  if (args.size() >= 2 && args[1] == "--bash-completion") return Said(BashCompletion(program));
  // A program of one command without a name: its options follow the
  // program's name.
  if (program.Single()) {
    std::vector<std::string> named{args.empty() ? program.name : args[0], ""};
    if (args.size() > 1) named.insert(named.end(), args.begin() + 1, args.end());
    Outcome o = ParseCommand(program, program.commands[0], named);
    return o;
  }
  if (args.size() < 2) return Fail(nullptr, "il manque la commande");
  if (args[1] == "--version") return Said(VersionText(program));
  if (args[1] == "--help" || args[1] == "-h" || args[1] == "help") {
    Outcome o;
    o.kind = Outcome::Help;
    o.text = MainHelp(program);
    return o;
  }
  const Command* c = nullptr;
  for (const Command& k : program.commands)
    if (args[1] == k.name) c = &k;
  if (!c) return Fail(nullptr, "commande inconnue : " + args[1]);
  return ParseCommand(program, *c, args);
}

namespace {

// The command's options and positionals, from args[2] on.
Outcome ParseCommand(const Program& program, const Command& command,
                     const std::vector<std::string>& args) {
  const Command* c = &command;
  Outcome out;
  out.command = c;
  out.parsed.command = c;
  bool optionsEnd = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnd && a == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && (a == "--help" || a == "-h")) {
      out.kind = Outcome::Help;
      out.text = CommandHelp(program, *c);
      return out;
    } else if (!optionsEnd && a == "--version") {
      return Said(VersionText(program), c);
    } else if (!optionsEnd && a.size() > 1 && a[0] == '-') {
      std::string name = a.substr(0, a.find('='));
      const Option* o = FindOption(*c, name);
      if (!o)
        return Fail(c, c->name.empty() ? "option inconnue : " + a
                                       : "option inconnue pour " + c->name + " : " + a);
      if (o->valueName.empty()) {
        if (name.size() < a.size()) return Fail(c, "l'option " + name + " ne prend pas de valeur");
        out.parsed.values[name] = "";
      } else if (name.size() < a.size()) {
        out.parsed.values[name] = a.substr(name.size() + 1);
      } else if (o->valueOptional) {
        out.parsed.values[name] = "";
      } else if (i + 1 < args.size()) {
        out.parsed.values[name] = args[++i];
      } else {
        return Fail(c, "l'option " + name + " demande une valeur");
      }
    } else {
      out.parsed.positionals.push_back(a);
    }
  }
  std::size_t required = 0;
  for (const Positional& p : c->positionals) required += p.required;
  if (out.parsed.positionals.size() < required) {
    const Positional& p = c->positionals[out.parsed.positionals.size()];
    return Fail(c, p.missing.empty() ? "il manque " + p.name : p.missing);
  }
  if (out.parsed.positionals.size() > c->positionals.size())
    return Fail(c, "trop d'arguments : " + out.parsed.positionals.back());
  for (const Option& o : c->options)
    if (o.required && !out.parsed.Has(o.name)) return Fail(c, "il manque l'option " + o.name);
  // A spelling of a listed value becomes the value it stands for.
  for (const Option& o : c->options) {
    auto it = out.parsed.values.find(o.name);
    if (it == out.parsed.values.end() || o.choices.empty()) continue;
    const Choice* found = nullptr;
    for (const Choice& ch : o.choices)
      if (ch.value == it->second ||
          std::find(ch.also.begin(), ch.also.end(), it->second) != ch.also.end())
        found = &ch;
    if (found) {
      it->second = found->value;
    } else if (!o.check) {
      std::string listed;
      for (std::size_t i = 0; i < o.choices.size(); ++i)
        listed += (i == 0 ? "" : i + 1 == o.choices.size() ? " ou " : ", ") + o.choices[i].value;
      return Fail(
          c, "valeur incorrecte pour " + o.name + " : « " + it->second + " » (" + listed + ")");
    }
  }
  for (const Option& o : c->options) {
    auto it = out.parsed.values.find(o.name);
    if (it == out.parsed.values.end()) continue;
    auto read = program.reads.find(o.name);
    if (read != program.reads.end()) {
      std::any value = read->second(it->second);
      if (value.has_value()) {
        out.parsed.read[o.name] = std::move(value);
        continue;
      }
      std::string message = o.check ? o.check(o.name, it->second) : "";
      return Fail(c, message.empty()
                         ? "valeur incorrecte pour " + o.name + " : « " + it->second + " »"
                         : message);
    }
    if (!o.check) continue;
    std::string message = o.check(o.name, it->second);
    if (!message.empty()) return Fail(c, message);
  }
  out.kind = Outcome::Run;
  return out;
}

}  // namespace

int Run(const Program& program, const std::vector<std::string>& args, const Streams& streams) {
  Outcome o = Parse(program, args);
  if (o.kind == Outcome::Help) {
    streams.out(o.text);
    return 0;
  }
  if (o.kind == Outcome::Error) {
    streams.err(program.name + " : " + o.text + "\n");
    streams.err("Utilisation : " + (o.command ? UsageOf(program, *o.command) : program.usage) +
                "\n« " + program.name + " " +
                (o.command && !o.command->name.empty() ? o.command->name + " " : "") +
                "--help » en dit plus.\n");
    return ExitUsage;
  }
  return o.command->handler ? o.command->handler(o.parsed) : 0;
}

Read ReadDate() {
  return Reads<std::chrono::year_month_day>(
      [](const std::string& v) { return units::ParseDate(v); });
}

std::string CheckDate(const std::string& o, const std::string& v) {
  return "date incorrecte pour " + o + " : « " + v + " » (AAAA-MM-JJ, de 1900 à 2199)";
}

std::optional<double> WaitSeconds(const std::string& value) {
  if (value.empty()) return 0.0;
  char* end = nullptr;
  double v = std::strtod(value.c_str(), &end);
  if (end && *end == '\0' && v > 0 && v <= 86400 * 365) return v;
  return std::nullopt;
}

Read ReadWait() { return Reads<double>(WaitSeconds); }

Option WaitOption(const std::string& what) {
  Option o{"--wait", "S",
           "attendre que le programme qui utilise " + what +
               " le\nlibère, au lieu de s'arrêter ; au plus S secondes\nsi S est donné (Ctrl-C "
               "arrête l'attente)",
           [](const std::string& option, const std::string& value) -> std::string {
             if (WaitSeconds(value)) return "";
             return "durée incorrecte pour " + option + " : « " + value +
                    " » (secondes, plus de 0)";
           }};
  o.valueOptional = true;
  return o;
}

double WaitLimit(const Parsed& parsed) {
  auto it = parsed.read.find("--wait");
  if (it != parsed.read.end()) return std::any_cast<double>(it->second);
  return WaitSeconds(parsed.Value("--wait")).value_or(0);
}

}  // namespace cli
