#include <langinfo.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "console/process.h"
#include "sights/sights.h"

int main(int argc, char** argv) {
  console::SetUpProcess();
  std::vector<std::string> args(argv, argv + argc);
  int code = sights::Run(args, std::cout, std::cerr,
                         std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
  std::cout.flush();
  if (!std::cout) {
    std::fprintf(stderr, "sights : erreur d'écriture sur la sortie standard\n");
    return 2;
  }
  return code;
}
