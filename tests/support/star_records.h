// Builders of star records and catalogues, as bytes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/formats.h"

namespace sxt_test {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t RecordSize = sizeof(formats::StarRecord);
constexpr std::size_t NameMax = sizeof(formats::StarRecord::Name) - 1;

// A record whose name field holds `name` as its counted text and `tail` in
// the bytes after it (the rest of the field zero, all cut at the field's end),
// and the four numbers as six-byte reals.
inline Bytes StarRecordBytes(std::string_view name, double dec1 = 0, double sha1 = 0,
                             double dec2 = 0, double sha2 = 0, std::string_view tail = "") {
  formats::StarRecord r{};
  r.Name[0] = static_cast<std::uint8_t>(name.size());
  const std::string field = std::string(name) + std::string(tail);
  std::memcpy(r.Name + 1, field.data(), std::min(field.size(), NameMax));
  r.Dec1 = formats::DoubleToReal6(dec1).Value();
  r.Sha1 = formats::DoubleToReal6(sha1).Value();
  r.Dec2 = formats::DoubleToReal6(dec2).Value();
  r.Sha2 = formats::DoubleToReal6(sha2).Value();
  const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
  return Bytes(p, p + RecordSize);
}

// Record k of a pattern catalogue: every byte distinct to k and its place.
inline Bytes PatternRecord(int k) {
  Bytes r(RecordSize);
  for (std::size_t i = 0; i < RecordSize; ++i)
    r[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(k) * 7 + i + 1);
  return r;
}

// A catalogue of n records; record k is named "Star k" unless names gives it
// another name. Name bytes after the text are blanks, the numbers zero.
inline std::string NamedCatalogue(int n,
                                  const std::vector<std::pair<int, std::string>>& names = {}) {
  std::string bytes;
  for (int k = 0; k < n; ++k) {
    std::string name = "Star " + std::to_string(k);
    for (const auto& [number, given] : names)
      if (number == k) name = given;
    const std::string blanks(NameMax - std::min(name.size(), NameMax), ' ');
    const Bytes r = StarRecordBytes(name, 0, 0, 0, 0, blanks);
    bytes.append(r.begin(), r.end());
  }
  return bytes;
}

// The program's record buffer as bytes, and back.
inline Bytes BufferBytes() {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&formats::StarBuffer);
  return Bytes(p, p + RecordSize);
}
inline void SetBuffer(const Bytes& b) { std::memcpy(&formats::StarBuffer, b.data(), RecordSize); }

}  // namespace sxt_test
