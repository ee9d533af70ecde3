#include <langinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/process.h"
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
  // "Runtime error NNN at SSSS:OOOO." said in French, with the cause.
  void FatalReport(std::string_view text) override {
    std::cout.flush();
    int code = 0;
    char place[16] = "";
    std::string line(text);
    if (std::sscanf(line.c_str(), "Runtime error %d at %15[0-9A-F:]", &code, place) != 2) {
      std::fprintf(stderr, "starcat : %s\n", line.c_str());
      return;
    }
    const char* cause = code == 100   ? "lecture impossible"
                        : code == 101 ? "écriture impossible"
                        : code == 106 ? "nombre incorrect"
                        : code == 205 ? "nombre hors de la portée du format"
                        : code == 207 ? "opération invalide sur un nombre"
                                      : "erreur du système de fichiers";
    std::fprintf(stderr, "starcat : erreur d'exécution %03d (%s) en %s\n", code, cause, place);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The same locale, streams and file signals as the screen programs.
  console::SetUpProcess();
  static CommandLinePlatform platform;
  console::Install(platform);
  std::vector<std::string> args(argv, argv + argc);
  starcat::Output io{std::cout, std::cerr, std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0,
                     pictures::ColourWanted()};
  errno = 0;
  int code = starcat::Run(args, io);
  std::cout.flush();
  if (!std::cout) {
    int err = errno;
    std::fprintf(stderr,
                 "starcat : écriture de la sortie standard impossible%s%s ; la sortie est "
                 "incomplète\n",
                 err ? " : " : "",
                 err == EFBIG    ? "fichier trop grand (taille limitée, ulimit -f)"
                 : err == ENOSPC ? "disque plein"
                 : err           ? std::strerror(err)
                                 : "");
    return starcat::ExitWrite;
  }
  return code;
}
