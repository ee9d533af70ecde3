// Without libFuzzer: runs the target once on every file of the directories
// (or on the files) named on the command line. Each input is handed over in a
// buffer of exactly its size, so that a read past its end is a read past the
// allocation. No input at all is a failure: an empty corpus tests nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    fs::path p = argv[i];
    if (fs::is_directory(p)) {
      for (const auto& e : fs::directory_iterator(p))
        if (e.is_regular_file()) inputs.push_back(e.path());
    } else if (fs::is_regular_file(p)) {
      inputs.push_back(p);
    } else {
      std::fprintf(stderr, "no such corpus: %s\n", argv[i]);
      return 2;
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 2;
  }
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    // An input that cannot be read (a relative path after a change of
    // directory) must not pass as an empty one.
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      return 2;
    }
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto* buffer = new std::uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), buffer);
    LLVMFuzzerTestOneInput(buffer, bytes.size());
    delete[] buffer;
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}
