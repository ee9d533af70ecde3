// starcat's list, check and update on a catalogue of any bytes (the sample's
// records among them, so that names and places match). The runs end with
// their exit codes (check 0 or 1, the others 0), never write through list or
// check, and update changes no name field, leaves every record that matches
// no reference star as it was, keeps the size, and refuses (2, file
// unchanged) a catalogue that ends in a partial record.
#include <sstream>

#include "fuzz_common.h"
#include "starcat/starcat.h"
#include "stars/analysis.h"
#include "stars/reference.h"

namespace {

int Run(std::vector<std::string> args) {
  std::ostringstream out, err;
  starcat::Output io{out, err, true};
  args.insert(args.begin(), "starcat");
  return starcat::Run(args, io);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 41 * 400) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = std::string(sxt_fuzz::ScratchDir()) + "/STARS.SXT";
  sxt_fuzz::WriteBytes(path, bytes);

  int code = Run({"list", "--date", "2031-03-20", path});
  SXT_CHECK(code == 0, "list gave " + std::to_string(code));
  code = Run({"check", path});
  SXT_CHECK(code == 0 || code == 1, "check gave " + std::to_string(code));
  SXT_CHECK(sxt_fuzz::ReadBytes(path) == bytes, "list or check wrote");

  code = Run({"update", "--date", "1994-08-15", "--place", "true", path});
  std::string after = sxt_fuzz::ReadBytes(path);
  stars::Catalogue c = stars::CatalogueOfBytes(bytes);
  if (c.trailingBytes) {
    SXT_CHECK(code == 2 && after == bytes, "update of a partial catalogue");
    return 0;
  }
  SXT_CHECK(code == 0, "update gave " + std::to_string(code));
  SXT_CHECK(after.size() == bytes.size(), "size changed");
  const auto parsed = stars::ParseReference(stars::BuiltInReferenceText());
  SXT_CHECK(parsed, parsed.Error().text);
  const std::vector<stars::ReferenceStar>& stars = *parsed;
  stars::Analysis a = stars::Analyse(c.records, stars);
  for (std::size_t i = 0; i < c.records.size(); ++i) {
    std::string_view was(bytes.data() + 41 * i, 41), now(after.data() + 41 * i, 41);
    SXT_CHECK(was.substr(0, 17) == now.substr(0, 17), "name field of record " + std::to_string(i));
    if (a.matches[i].kind == stars::MatchKind::None)
      SXT_CHECK(was == now, "record " + std::to_string(i) + " left alone changed: " +
                                sxt_fuzz::Show(was) + " -> " + sxt_fuzz::Show(now));
  }
  return 0;
}
