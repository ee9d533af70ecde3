// Reads raw signed 16-bit little-endian mono samples at 48 kHz (what the
// programs played into an ALSA file output) and prints one line per tone:
// its frequency in Hz from the sign changes of the wave, and its length in
// milliseconds from its first to its last non-zero sample. Tones are runs of
// sound parted by at least 5 ms of silence. A tone too short for two sign
// changes has frequency 0.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tonescan FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tonescan: cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  std::vector<int> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));

  constexpr double Rate = 48000;
  constexpr std::size_t Gap = 240;  // 5 ms
  std::size_t i = 0;
  while (i < samples.size()) {
    while (i < samples.size() && samples[i] == 0) ++i;
    if (i == samples.size()) break;
    std::size_t first = i, last = i, silent = 0;
    std::vector<std::size_t> changes;
    int sign = samples[i] > 0 ? 1 : -1;
    for (; i < samples.size() && silent < Gap; ++i) {
      if (samples[i] == 0) {
        ++silent;
        continue;
      }
      silent = 0;
      last = i;
      int s = samples[i] > 0 ? 1 : -1;
      if (s != sign) changes.push_back(i);
      sign = s;
    }
    double hz = 0;
    if (changes.size() >= 2)
      hz = (changes.size() - 1) / 2.0 / ((changes.back() - changes.front()) / Rate);
    std::printf("%.1f %.1f\n", hz, (last - first + 1) * 1000 / Rate);
  }
  return 0;
}
