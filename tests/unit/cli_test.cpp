// The command table: what a command line parses to, the messages of a bad
// one, and the help texts made from the table.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

std::string PositiveNumber(const std::string& option, const std::string& value) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
    return "valeur incorrecte pour " + option + " : « " + value + " »";
  return "";
}

cli::Program Demo() {
  cli::Program p;
  p.name = "demo";
  p.usage = "demo COMMANDE [OPTIONS]";
  p.description = "Un programme d'essai.";
  p.footer = "Codes de sortie : 0, 2.\n";
  cli::Command show;
  show.name = "show";
  show.what = "Montre.";
  show.options = {{"--count", "N", "combien\nau plus 99", PositiveNumber},
                  {"--json", "", "un document JSON", nullptr}};
  show.positionals = {{"FILE", true, "il manque le fichier"}, {"OUT", false, ""}};
  show.handler = [](const cli::Parsed& parsed) { return parsed.Has("--json") ? 7 : 0; };
  show.footer = "Codes de sortie de show : 0, 7.\n";
  show.examples = {"demo show --count 3 f"};
  cli::Command other;
  other.name = "other";
  other.what = "Autre.";
  other.options = {{"--reference", "F", "table", nullptr},
                   {"--count", "N", "combien", nullptr},
                   {"--mode",
                    "M",
                    "morning (matin) ou evening (soir)",
                    nullptr,
                    false,
                    {{"morning", {"matin"}}, {"evening", {"soir"}}}}};
  p.commands = {show, other};
  return p;
}

TEST(Cli, ParsesOrRefusesEachCommandLine) {
  struct Row {
    std::vector<std::string> args;
    cli::Outcome::Kind kind;
    std::string text;                 // the error's message (errors only)
    std::vector<std::string> values;  // option=value pairs, in name order
    std::vector<std::string> positionals;
  };
  using K = cli::Outcome::Kind;
  const Row rows[] = {
      {{"demo"}, K::Error, "il manque la commande", {}, {}},
      {{"demo", "nope"}, K::Error, "commande inconnue : nope", {}, {}},
      {{"demo", "show"}, K::Error, "il manque le fichier", {}, {}},
      {{"demo", "show", "f"}, K::Run, "", {}, {"f"}},
      {{"demo", "show", "f", "o", "x"}, K::Error, "trop d'arguments : x", {}, {}},
      {{"demo", "show", "--count", "3", "f"}, K::Run, "", {"--count=3"}, {"f"}},
      {{"demo", "show", "f", "--count=4", "--count", "5"}, K::Run, "", {"--count=5"}, {"f"}},
      {{"demo", "show", "f", "--count"}, K::Error, "l'option --count demande une valeur", {}, {}},
      {{"demo", "show", "f", "--count", "x"},
       K::Error,
       "valeur incorrecte pour --count : « x »",
       {},
       {}},
      {{"demo", "show", "f", "--json"}, K::Run, "", {"--json="}, {"f"}},
      {{"demo", "show", "f", "--json=1"},
       K::Error,
       "l'option --json ne prend pas de valeur",
       {},
       {}},
      {{"demo", "show", "f", "--reference", "r"},
       K::Error,
       "option inconnue pour show : --reference",
       {},
       {}},
      {{"demo", "show", "--", "-f"}, K::Run, "", {}, {"-f"}},
      {{"demo", "show", "-"}, K::Run, "", {}, {"-"}},
      // The help wins over what the checks would refuse, not over an unknown option.
      {{"demo", "show", "--count", "x", "--help"}, K::Help, "", {}, {}},
      {{"demo", "show", "--bad", "--help"}, K::Error, "option inconnue pour show : --bad", {}, {}},
      {{"demo", "-h"}, K::Help, "", {}, {}},
      {{"demo", "--version"}, K::Help, "", {}, {}},
      {{"demo", "show", "f", "--version"}, K::Help, "", {}, {}},
      // A listed value in any of its spellings reaches the handler as the value.
      {{"demo", "other", "--mode", "matin"}, K::Run, "", {"--mode=morning"}, {}},
      {{"demo", "other", "--mode=soir"}, K::Run, "", {"--mode=evening"}, {}},
      {{"demo", "other", "--mode", "evening"}, K::Run, "", {"--mode=evening"}, {}},
      {{"demo", "other", "--mode", "midi"},
       K::Error,
       "valeur incorrecte pour --mode : « midi » (morning ou evening)",
       {},
       {}},
      {{"demo", "help"}, K::Help, "", {}, {}},
  };
  const cli::Program p = Demo();
  for (const Row& r : rows) {
    std::string line;
    for (const std::string& a : r.args) line += a + " ";
    cli::Outcome o = cli::Parse(p, r.args);
    EXPECT_EQ(o.kind, r.kind) << line;
    if (r.kind == K::Error) {
      EXPECT_EQ(o.text, r.text) << line;
    }
    if (r.kind != K::Run) continue;
    std::vector<std::string> values;
    for (const auto& [name, value] : o.parsed.values) values.push_back(name + "=" + value);
    EXPECT_EQ(values, r.values) << line;
    EXPECT_EQ(o.parsed.positionals, r.positionals) << line;
  }
}

TEST(Cli, AnOptionalValueComesOnlyAfterAnEqualsSign) {
  cli::Program p;
  p.name = "demo";
  cli::Command read;
  read.name = "read";
  read.options = {cli::WaitOption("le fichier")};
  read.positionals = {{"FILE", false, ""}};
  p.commands = {read};
  struct Row {
    std::vector<std::string> args;
    std::string error;  // empty: it runs, with this value of --wait
    std::string wait;
    std::vector<std::string> positionals;
  };
  const Row rows[] = {
      {{"demo", "read", "--wait", "f"}, "", "", {"f"}},
      {{"demo", "read", "f", "--wait=2.5"}, "", "2.5", {"f"}},
      {{"demo", "read", "--wait=0"},
       "durée incorrecte pour --wait : « 0 » (secondes, plus de 0)",
       "",
       {}},
      {{"demo", "read", "--wait=2s"},
       "durée incorrecte pour --wait : « 2s » (secondes, plus de 0)",
       "",
       {}},
  };
  // The same whether the program reads --wait once (cli::ReadWait) or not.
  for (bool once : {false, true}) {
    if (once) p.reads = {{"--wait", cli::ReadWait()}};
    for (const Row& r : rows) {
      cli::Outcome o = cli::Parse(p, r.args);
      if (!r.error.empty()) {
        EXPECT_EQ(o.kind, cli::Outcome::Error) << r.args.back();
        EXPECT_EQ(o.text, r.error);
        continue;
      }
      ASSERT_EQ(o.kind, cli::Outcome::Run) << o.text;
      EXPECT_EQ(o.parsed.Value("--wait", "absent"), r.wait);
      EXPECT_EQ(cli::WaitLimit(o.parsed), r.wait.empty() ? 0 : 2.5);
      EXPECT_EQ(o.parsed.read.count("--wait"), once ? 1u : 0u);
      EXPECT_EQ(o.parsed.positionals, r.positionals);
    }
  }
  EXPECT_NE(cli::UsageOf(p, p.commands[0]).find("[--wait[=S]]"), std::string::npos);
}

TEST(Cli, HelpTextsComeFromTheTable) {
  const cli::Program p = Demo();
  EXPECT_EQ(cli::MainHelp(p),
            "Utilisation : demo COMMANDE [OPTIONS]\n"
            "Un programme d'essai.\n\n"
            "Commandes :\n"
            "  demo show [--count N] [--json] FILE [OUT]\n"
            "  demo other [--reference F] [--count N] [--mode M]\n\n"
            "Options :\n"
            "  --count N      combien\n"
            "                 au plus 99\n"
            "  --json         un document JSON\n"
            "  --reference F  table\n"
            "  --mode M       morning (matin) ou evening (soir)\n"
            "  --help         cette aide\n"
            "  --version      le nom et la version du programme\n\n"
            "Codes de sortie : 0, 2.\n"
            "« demo COMMANDE --help » décrit une commande.\n");
  // A command's own footer closes its help; without one, the program's.
  EXPECT_EQ(cli::CommandHelp(p, p.commands[0]),
            "Utilisation : demo show [--count N] [--json] FILE [OUT]\n"
            "Montre.\n\n"
            "Options :\n"
            "  --count N  combien\n"
            "             au plus 99\n"
            "  --json     un document JSON\n"
            "  --help     cette aide\n\n"
            "Exemples :\n"
            "  demo show --count 3 f\n\n"
            "Codes de sortie de show : 0, 7.\n");
  EXPECT_EQ(cli::CommandHelp(p, p.commands[1]),
            "Utilisation : demo other [--reference F] [--count N] [--mode M]\n"
            "Autre.\n\n"
            "Options :\n"
            "  --reference F  table\n"
            "  --count N      combien\n"
            "  --mode M       morning (matin) ou evening (soir)\n"
            "  --help         cette aide\n\n"
            "Codes de sortie : 0, 2.\n");
}

TEST(Cli, ARequiredOptionShowsInTheUsageAndIsMissedWhenAbsent) {
  cli::Program p = Demo();
  p.commands[1].options[0].required = true;
  EXPECT_EQ(cli::UsageOf(p, p.commands[1]), "demo other --reference F [--count N] [--mode M]");
  cli::Outcome o = cli::Parse(p, {"demo", "other", "--count", "2"});
  EXPECT_EQ(o.kind, cli::Outcome::Error);
  EXPECT_EQ(o.text, "il manque l'option --reference");
  EXPECT_EQ(cli::Parse(p, {"demo", "other", "--reference", "r"}).kind, cli::Outcome::Run);
  EXPECT_EQ(cli::Parse(p, {"demo", "other", "--help"}).kind, cli::Outcome::Help);
}

TEST(Cli, RunPrintsTheHelpOrTheErrorOrCallsTheHandler) {
  const cli::Program p = Demo();
  struct Row {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  };
  const Row rows[] = {
      {{"demo", "show", "f", "--json"}, 7, "", ""},
      {{"demo", "show", "f"}, 0, "", ""},
      {{"demo", "--version"}, 0, "demo " + cli::BuildVersion() + "\n", ""},
      {{"demo", "other", "--help"}, 0, cli::CommandHelp(p, p.commands[1]), ""},
      {{"demo", "show", "f", "--count", "-1"},
       2,
       "",
       "demo : valeur incorrecte pour --count : « -1 »\n"
       "Utilisation : demo show [--count N] [--json] FILE [OUT]\n"
       "« demo show --help » en dit plus.\n"},
      {{"demo", "x"},
       2,
       "",
       "demo : commande inconnue : x\n"
       "Utilisation : demo COMMANDE [OPTIONS]\n"
       "« demo --help » en dit plus.\n"},
  };
  for (const Row& r : rows) {
    std::string out, err;
    cli::Streams s{[&](const std::string& t) { out += t; },
                   [&](const std::string& t) { err += t; }};
    EXPECT_EQ(cli::Run(p, r.args, s), r.code) << r.args[1];
    EXPECT_EQ(out, r.out) << r.args[1];
    EXPECT_EQ(err, r.err) << r.args[1];
  }
}

}  // namespace

namespace {

// A value read once: the handler gets the number read, a value that does not
// read is refused with the option's message, an absent one is the default.
TEST(Cli, AReadOptionGivesTheHandlerItsValue) {
  cli::Program p = Demo();
  int calls = 0;
  p.reads = {{"--count", cli::Reads<int>([&calls](const std::string& v) -> std::optional<int> {
                ++calls;
                if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos)
                  return std::nullopt;
                return std::stoi(v);
              })}};
  cli::Outcome good = cli::Parse(p, {"demo", "show", "--count", "42", "f"});
  ASSERT_EQ(good.kind, cli::Outcome::Run);
  EXPECT_EQ(good.parsed.Get("--count", 0), 42);
  EXPECT_EQ(good.parsed.Find<int>("--count"), 42);
  EXPECT_EQ(calls, 1);
  cli::Outcome bad = cli::Parse(p, {"demo", "show", "--count", "4x", "f"});
  ASSERT_EQ(bad.kind, cli::Outcome::Error);
  EXPECT_EQ(bad.text, "valeur incorrecte pour --count : « 4x »");
  cli::Outcome absent = cli::Parse(p, {"demo", "show", "f"});
  ASSERT_EQ(absent.kind, cli::Outcome::Run);
  EXPECT_EQ(absent.parsed.Get("--count", 5), 5);
  EXPECT_EQ(absent.parsed.Find<int>("--count"), std::nullopt);
}

}  // namespace
