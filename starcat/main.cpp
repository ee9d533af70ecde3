#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "pictures/canvas.h"
#include "starcat/starcat.h"

namespace {

// The machine for a program without a screen: a run-time error goes to the
// standard error stream and ends the run with its number, as in the suite.
class CommandLinePlatform : public console::Platform {
 public:
  console::Key ReadKey() override { return {27, 0}; }
  void SpeakerOn(unsigned, unsigned) override {}
  void SpeakerOff() override {}
  void DelayMs(unsigned) override {}
  console::TimeOfDay GetTime() override {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return {t.tm_hour, t.tm_min, t.tm_sec, 0};
  }
  console::Date GetDate() override {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
  }
  void SleepTick() override {}
  [[noreturn]] void Exit(int code) override {
    std::cout.flush();
    std::exit(code);
  }
  void FatalReport(std::string_view text) override {
    std::cout.flush();
    std::fprintf(stderr, "starcat : %.*s\n", static_cast<int>(text.size()), text.data());
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  static CommandLinePlatform platform;
  console::Install(platform);
  std::vector<std::string> args(argv, argv + argc);
  starcat::Output io{std::cout, std::cerr, std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0,
                     pictures::ColourWanted()};
  int code = starcat::Run(args, io);
  std::cout.flush();
  if (!std::cout) {
    std::fprintf(stderr, "starcat : erreur d'écriture sur la sortie standard\n");
    return 2;
  }
  return code;
}
