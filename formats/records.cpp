#include <cstring>

#include "formats/formats.h"

namespace formats {

Catalogue CatalogueOfBytes(std::string_view bytes) {
  Catalogue c;
  const std::size_t n = bytes.size() / StarRecordSize;
  c.records.resize(n);
  if (n > 0) std::memcpy(c.records.data(), bytes.data(), n * StarRecordSize);
  c.trailingBytes = bytes.size() - n * StarRecordSize;
  return c;
}

std::string BytesOfCatalogue(const std::vector<StarRecord>& records) {
  std::string bytes(records.size() * StarRecordSize, '\0');
  if (!records.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
  return bytes;
}

}  // namespace formats
