// mkcatalogue SOURCE OUTPUT: builds a star catalogue from its text source.
// Each data line of SOURCE is a name followed by Dec1, Sha1, Dec2 and Sha2
// (the order of the record); lines starting with "#" and blank lines are
// skipped. Records follow the order of the lines, from record 0.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "formats/formats.h"

namespace {

// Names are stored padded with blanks to the record's 16 bytes
// (formats::StoreStarName); one shorter than that leaves the last a blank.
constexpr int StoredNameLength = formats::StarNameMax;

[[noreturn]] void Fail(const std::string& where, const std::string& why) {
  std::cerr << "mkcatalogue: " << where << ": " << why << "\n";
  std::exit(1);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

struct Token {
  std::size_t start;
  std::string text;
};

std::vector<Token> Tokens(const std::string& line) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    out.push_back({start, line.substr(start, i - start)});
  }
  return out;
}

double ParseNumber(const std::string& token, double limit, const std::string& where) {
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(token.c_str(), &end);
  if (errno != 0 || end == token.c_str() || *end != '\0' || !std::isfinite(v))
    Fail(where, "not a number: " + token);
  if (std::fabs(v) > limit) Fail(where, "out of range: " + token);
  return v;
}

formats::StarRecord ParseLine(const std::string& line, const std::string& where) {
  std::vector<Token> tokens = Tokens(line);
  if (tokens.size() < 5) Fail(where, "expected a name and four numbers");
  const std::size_t first = tokens.size() - 4;

  std::string name = line.substr(0, tokens[first].start);
  while (!name.empty() && IsBlank(name.back())) name.pop_back();
  if (name.size() >= StoredNameLength)
    Fail(where, "name longer than " + std::to_string(StoredNameLength - 1) + " characters");

  // The editor's masks: magnitudes up to 90 for Dec1, Dec2 and Sha2, 360 for Sha1.
  double dec1 = ParseNumber(tokens[first].text, 90, where);
  double sha1 = ParseNumber(tokens[first + 1].text, 360, where);
  double dec2 = ParseNumber(tokens[first + 2].text, 90, where);
  double sha2 = ParseNumber(tokens[first + 3].text, 90, where);

  formats::StarRecord rec{};
  formats::StoreStarName(rec, name);
  // Finite and within 360: each converts.
  rec.Dec1 = *formats::DoubleToReal6(dec1);
  rec.Sha1 = *formats::DoubleToReal6(sha1);
  rec.Dec2 = *formats::DoubleToReal6(dec2);
  rec.Sha2 = *formats::DoubleToReal6(sha2);
  return rec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mkcatalogue SOURCE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) Fail(argv[1], "cannot open");

  std::vector<formats::StarRecord> records;
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    std::size_t firstChar = line.find_first_not_of(" \t\r");
    if (firstChar == std::string::npos || line[0] == '#') continue;
    records.push_back(ParseLine(line, std::string(argv[1]) + ":" + std::to_string(lineNo)));
  }
  if (in.bad()) Fail(argv[1], "read error");

  // Written under a temporary name and renamed, so a failed run never leaves
  // a partial catalogue behind.
  std::string tmp = std::string(argv[2]) + ".tmp";
  std::FILE* out = std::fopen(tmp.c_str(), "wb");
  if (!out) Fail(tmp, "cannot create");
  bool ok = true;
  for (const formats::StarRecord& rec : records)
    ok = ok && std::fwrite(&rec, sizeof rec, 1, out) == 1;
  ok = (std::fclose(out) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), argv[2]) != 0) {
    std::remove(tmp.c_str());
    Fail(argv[2], "cannot write");
  }
  return 0;
}
