// A catalogue held against the reference stars: which record is which star,
// and the epoch of the catalogue's places.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "console/result.h"
#include "formats/formats.h"
#include "stars/astro.h"
#include "stars/reference.h"

namespace stars {

// A catalogue file's records, as formats reads and writes them.
using formats::BytesOfCatalogue;
using formats::Catalogue;
using formats::CatalogueOfBytes;

// The four numbers of a record as a place and its annual changes (Dec 1,
// SHA 1, Dec 2, SHA 2), degrees and degrees per year.
PlaceAndRate ValuesOf(const formats::StarRecord& record);
// The other way: the four numbers stored into the record, in that order, as
// six-byte reals; the first that does not convert (DoubleToReal6: 205, 207)
// is the failure, the numbers before it stored.
console::Status StoreValues(const PlaceAndRate& values, formats::StarRecord& record);
// A record whose four numbers are all zero (whatever the other bytes of its
// reals): a star still waiting for its numbers when its name is a reference
// star's, otherwise an empty slot. It takes no part in the epoch's fit.
bool IsAllZero(const formats::StarRecord& record);

enum class MatchKind { None, Name, Position };
struct Match {
  MatchKind kind = MatchKind::None;
  int star = -1;  // index in the reference table
};

// Farther than this from every reference star, a record with an unknown name
// matches none.
constexpr double MatchRadiusDeg = 1.0;

struct Analysis {
  std::vector<Match> matches;  // one per record
  bool epochKnown = false;
  double epoch = 2000.0;  // Julian epoch of the catalogue's places
  int epochStars = 0;     // the stars the fit kept
};

// Names first (folded, aliases included), then the epoch fit over the records
// matched by name, then the nearest reference star of the records left,
// within MatchRadiusDeg of its mean place at that epoch (J2000.0 while no
// epoch is known, and then the epoch fitted again). An all-zero record
// matches by its name only.
Analysis Analyse(const std::vector<formats::StarRecord>& records,
                 const std::vector<ReferenceStar>& stars);

// The place and annual changes of each reference star at one date, each
// computed once, when it is first asked for.
class PlacesOfDate {
 public:
  PlacesOfDate(const std::vector<ReferenceStar>& stars, Place place, const TtDate& tt)
      : stars_(stars), frame_(place, tt), memo_(stars.size()) {}
  const PlaceAndRate& Of(int star) {
    std::optional<PlaceAndRate>& m = memo_[static_cast<std::size_t>(star)];
    if (!m) m = frame_.Of(stars_[static_cast<std::size_t>(star)]);
    return *m;
  }

 private:
  const std::vector<ReferenceStar>& stars_;
  PlaceAndRateFrame frame_;
  std::vector<std::optional<PlaceAndRate>> memo_;
};

// Places of every reference star at a Julian epoch.
std::vector<Sky> PlacesAt(const std::vector<ReferenceStar>& stars, Place place, double epoch);
inline std::vector<Sky> MeanPlacesAt(const std::vector<ReferenceStar>& stars, double epoch) {
  return PlacesAt(stars, Place::Mean, epoch);
}

// The epoch at which the mean places of the matched stars come nearest, in
// least squares, to the stored places: robust start from the median of the
// stars' own epochs, then least squares over the stars within 5' of the
// places of that epoch. False when no record is matched.
bool FitEpoch(const std::vector<formats::StarRecord>& records, const std::vector<Match>& matches,
              const std::vector<ReferenceStar>& stars, double& epoch, int& used);

// The epoch near `start` (within half a year) at which the places of this
// kind come nearest, in least squares, to the stored places of the matched
// records within 5' of them. An apparent place runs through the annual
// aberration: its epoch is found to a few days where the mean places' fit,
// blind to it, may be some weeks off.
double RefineEpoch(const std::vector<formats::StarRecord>& records,
                   const std::vector<Match>& matches, const std::vector<ReferenceStar>& stars,
                   Place place, double start);

}  // namespace stars
