// The benchmarks' large catalogue: the sample's records over and over, and a
// scratch directory to hold it. Header-only, for the benchmark programs.
#pragma once
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/formats.h"

namespace bench {

// `records` records made of the sample catalogue's (built into the build
// tree's data/), repeated; empty when the sample cannot be read.
inline std::string SampleCatalogue(std::size_t records) {
  std::ifstream sample(std::filesystem::path(SXT_BINARY_DIR) / "data" / "STARS.SXT",
                       std::ios::binary);
  std::string one((std::istreambuf_iterator<char>(sample)), {});
  if (one.empty()) return {};
  const std::size_t size = records * formats::StarRecordSize;
  std::string bytes;
  while (bytes.size() < size) bytes += one;
  bytes.resize(size);
  return bytes;
}

// A new directory under /tmp whose name starts with `prefix`.
inline std::filesystem::path ScratchDirectory(const std::string& prefix) {
  std::string name = "/tmp/" + prefix + ".XXXXXX";
  return mkdtemp(name.data());
}

}  // namespace bench
