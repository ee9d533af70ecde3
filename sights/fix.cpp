// The fix from the sights' lines of position: the least squares, its
// ellipses, the test that takes out aberrant sights, and the mirror solution.
#include <cmath>
#include <memory>
#include <unordered_map>

#include "sights/quantiles.h"
#include "sights/reduce.h"
#include "sights/reduce_internal.h"
#include "stars/names.h"

namespace sights {

using namespace detail;

namespace {

struct Solution {
  Position position;
  std::vector<double> residuals;  // nm
  std::vector<double> zn;         // degrees
  double normal[3] = {0, 0, 0};   // AᵀA: nn, ne, ee
  int iterations = 0;
  bool converged = false;
};

// Residual of each sight at a position of the fix's time (observed less
// computed altitude, nautical miles), its azimuth (degrees), and the normal
// matrix AᵀA of the lines there, a row (cos Zn, sin Zn) a line: the A, B, C
// of the Nautical Almanac's position from intercepts and azimuths by
// calculation.
void Residuals(const std::vector<Observation>& obs, const Course& c, const Position& p,
               Solution& s) {
  s.residuals.resize(obs.size());
  s.zn.resize(obs.size());
  s.normal[0] = s.normal[1] = s.normal[2] = 0;
  for (std::size_t i = 0; i < obs.size(); ++i) {
    Position at = Run(p, c.course, c.speed, obs[i].seconds);
    Horizontal h = GeocentricHorizontal(obs[i].gha, obs[i].dec, at.lat, at.lon);
    s.residuals[i] = (obs[i].ho - h.altitude) * 60.0;
    s.zn[i] = h.azimuth;
    double cz = std::cos(h.azimuth * Rad), sz = std::sin(h.azimuth * Rad);
    s.normal[0] += cz * cz;
    s.normal[1] += cz * sz;
    s.normal[2] += sz * sz;
  }
}

// Least squares over the lines, iterated from `start` until the position
// moves less than 0.001'. Each step is the Nautical Almanac's position from
// intercepts and azimuths by calculation: D = Σ p cos Zn, E = Σ p sin Zn,
// G = AC - B², then dLat = (CD - BE) / G and dLon = (AE - BD) / (G cos Lat),
// p the intercepts in nautical miles and the steps in minutes of arc. The
// iteration on the exact altitudes, the limit on the step and the ridge
// are this system's own: the normal matrix gets a ridge of 1e-9 of its
// trace, so that parallel lines still give a point (the one nearest the
// start) and a large, finite ellipse.
Solution Solve(const std::vector<Observation>& obs, const Course& c, Position start) {
  Solution s;
  s.position = start;
  for (int it = 0; it < 100; ++it) {
    Residuals(obs, c, s.position, s);
    const double a = s.normal[0], b = s.normal[1], cc = s.normal[2];
    double d = 0, e = 0;
    for (std::size_t i = 0; i < obs.size(); ++i) {
      d += s.residuals[i] * std::cos(s.zn[i] * Rad);
      e += s.residuals[i] * std::sin(s.zn[i] * Rad);
    }
    double ridge = 1e-9 * (a + cc);
    double a2 = a + ridge, c2 = cc + ridge;
    double g = a2 * c2 - b * b;
    double dn = (c2 * d - b * e) / g, de = (a2 * e - b * d) / g;
    s.iterations = it + 1;
    // Lines far from the start (or absurd ones) can ask for a step across
    // the globe: at most 300 nm at a time, over the pole as over the sphere.
    double step = std::hypot(dn, de);
    if (!std::isfinite(step)) break;
    if (step > 300) {
      dn *= 300 / step;
      de *= 300 / step;
    }
    double lat = s.position.lat + dn / 60.0;
    double lon = s.position.lon + de / (60.0 * std::fmax(1e-6, std::cos(s.position.lat * Rad)));
    s.position = OverThePole(lat, lon);
    if (step < 0.001) {
      s.converged = true;
      break;
    }
  }
  Residuals(obs, c, s.position, s);
  return s;
}

double SumSquares(const std::vector<double>& v) {
  double t = 0;
  for (double x : v) t += x * x;
  return t;
}

// The ellipse of a covariance (nm², north and east) scaled by `k`: the
// semi-axes the square roots of its eigenvalues, nautical miles, the major
// axis' direction half the angle atan2(2 c_ne, c_n - c_e), degrees.
Ellipse EllipseOf(const double cov[2][2], double k) {
  double cn = cov[0][0], ce = cov[1][1], cne = cov[0][1];
  double mid = (cn + ce) / 2, half = std::hypot((cn - ce) / 2, cne);
  Ellipse e;
  e.major = k * std::sqrt(mid + half);
  e.minor = k * std::sqrt(std::fmax(0.0, mid - half));
  double dir = half > 0 ? 0.5 * std::atan2(2 * cne, cn - ce) * Deg : 0.0;
  if (dir < 0) dir += 180.0;
  if (dir >= 180.0) dir -= 180.0;
  e.direction = dir;
  return e;
}

Fix MakeFix(const Solution& s, const std::vector<int>& used, const Instant& time,
            std::optional<double> sigma0) {
  Fix f;
  f.time = time;
  f.position = s.position;
  f.sights = used;
  f.residuals = s.residuals;
  f.iterations = s.iterations;
  f.converged = s.converged;
  std::size_t n = used.size();
  if (n >= 3) f.sigma = std::sqrt(SumSquares(s.residuals) / static_cast<double>(n - 2));
  // k² of the 95 % ellipse against the 1-sigma one: the chi-squared
  // quantile on 2 degrees of freedom where sigma is known, twice Fisher's on
  // (2, n - 2) where the residuals estimate it (the confidence region of two
  // parameters of a linear least squares). The covariance is sigma² (AᵀA)⁻¹,
  // nm².
  double k2 = ChiSquaredQuantile(EllipseProbability, 2);
  if (sigma0) {
    f.sigmaUsed = *sigma0;
    f.basis = SigmaBasis::Stated;
  } else if (f.sigma) {
    f.sigmaUsed = *f.sigma;
    f.basis = SigmaBasis::Residuals;
    k2 = 2 * FisherQuantile(EllipseProbability, 2, static_cast<double>(n - 2));
  } else {
    f.sigmaUsed = 1.0;
    f.basis = SigmaBasis::Default;
  }
  double a = s.normal[0], b = s.normal[1], c = s.normal[2];
  double ridge = 1e-9 * (a + c);
  double a2 = a + ridge, c2 = c + ridge, g = a2 * c2 - b * b;
  double s2 = f.sigmaUsed * f.sigmaUsed;
  f.covariance[0][0] = s2 * c2 / g;
  f.covariance[0][1] = f.covariance[1][0] = -s2 * b / g;
  f.covariance[1][1] = s2 * a2 / g;
  f.ellipse = EllipseOf(f.covariance, 1.0);
  f.ellipse95 = EllipseOf(f.covariance, std::sqrt(k2));
  // The smaller eigenvalue of AᵀA against the larger: under 0.03, the lines
  // cross at less than about 10°.
  double nmid = (a + c) / 2, nhalf = std::hypot((a - c) / 2, b);
  f.nearlyParallel = nmid + nhalf > 0 && (nmid - nhalf) / (nmid + nhalf) < 0.03;
  return f;
}

// The least residual spread the outlier test allows, nm: the precision of
// the reduction itself, so that noiseless sights are not tested against
// nothing.
constexpr double LeastSpread = 0.03;
// The most sights the test takes out of one round, one at a time.
constexpr int MostOutliers = 10;

// The sight the test finds aberrant (an index into `s.residuals`), or -1.
// Each residual against its spread by the least squares' deletion formulas
// (regression diagnostics: Belsley, Kuh & Welsch 1980) at the fix, with h
// the sight's leverage a N⁻¹ aᵀ: where sigma is stated, the standardized
// residual e / (sigma √(1 - h)) against the normal distribution; otherwise
// the studentized deleted residual
// e / (s₍ᵢ₎ √(1 - h)), with s₍ᵢ₎² = (SSE - e² / (1 - h)) / (m - 3) from the
// others, against Student's t on m - 3 degrees of freedom. The level is
// Bonferroni's over the round's `n` sights: a round of good sights has at
// most OutlierRisk of one called aberrant.
int Aberrant(const Solution& s, std::optional<double> sigma0, std::size_t n) {
  const std::size_t m = s.residuals.size();
  if (m < (sigma0 ? 3u : 4u)) return -1;
  double p = 1 - OutlierRisk / (2.0 * static_cast<double>(n));
  double critical = sigma0 ? NormalQuantile(p) : StudentQuantile(p, static_cast<double>(m - 3));
  const double a = s.normal[0], b = s.normal[1], cc = s.normal[2];
  double ridge = 1e-9 * (a + cc), g = (a + ridge) * (cc + ridge) - b * b;
  double sse = SumSquares(s.residuals);
  int worst = -1;
  double worstStat = critical;
  for (std::size_t i = 0; i < m; ++i) {
    double cz = std::cos(s.zn[i] * Rad), sz = std::sin(s.zn[i] * Rad);
    double h = ((cc + ridge) * cz * cz - 2 * b * cz * sz + (a + ridge) * sz * sz) / g;
    if (1 - h < 1e-6) continue;  // the others do not fix the position across its line
    double e = s.residuals[i];
    double spread = 0;
    if (sigma0) {
      spread = *sigma0;
    } else {
      double rest = std::fmax(0.0, sse - e * e / (1 - h));
      spread = std::sqrt(rest / static_cast<double>(m - 3));
    }
    double stat = std::fabs(e) / (std::fmax(spread, LeastSpread) * std::sqrt(1 - h));
    if (stat > worstStat) {
      worstStat = stat;
      worst = static_cast<int>(i);
    }
  }
  return worst;
}

// A point of the sphere as a unit vector, and back; positions in degrees.
struct Vec {
  double x, y, z;
};
Vec VecOf(const Position& p) {
  return {std::cos(p.lat * Rad) * std::cos(p.lon * Rad),
          std::cos(p.lat * Rad) * std::sin(p.lon * Rad), std::sin(p.lat * Rad)};
}
Position PositionOf(const Vec& v) {
  return {std::atan2(v.z, std::hypot(v.x, v.y)) * Deg, std::atan2(v.y, v.x) * Deg};
}

// Where the fix lies beside the great circle through the geographical
// positions of the two sights whose circles decide it, the mirror of it
// across that circle is the other point where those circles cross. The sight
// of the highest body, and the one whose geographical position is farthest
// from it: the same body at two times (the noon Sun in the tropics), or two
// bodies. Each geographical position is carried by the run to the fix's
// time, as its circle is.
std::optional<Position> MirrorStart(const std::vector<Observation>& obs, const Course& c,
                                    const Position& fix) {
  auto gp = [&](const Observation& o) {
    return Run({o.dec, Wrap180(-o.gha)}, c.course, c.speed, -o.seconds);
  };
  std::size_t high = 0;
  for (std::size_t i = 1; i < obs.size(); ++i)
    if (obs[i].ho > obs[high].ho) high = i;
  Position a = gp(obs[high]);
  std::size_t far = high;
  double farthest = 0;
  for (std::size_t i = 0; i < obs.size(); ++i) {
    double d = DistanceNm(a, gp(obs[i]));
    if (d > farthest) {
      farthest = d;
      far = i;
    }
  }
  if (farthest < 1.0) return std::nullopt;
  Vec u = VecOf(a), v = VecOf(gp(obs[far])), p = VecOf(fix);
  Vec n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  n = {n.x / len, n.y / len, n.z / len};
  double d = p.x * n.x + p.y * n.y + p.z * n.z;
  return PositionOf({p.x - 2 * d * n.x, p.y - 2 * d * n.y, p.z - 2 * d * n.z});
}

// The mirror solution where the sights fit it about as well as the fix: a
// second least-squares point more than 1 nm from the fix, within `reach` nm
// of the dead-reckoning position, whose sum of squares passes the test of
// the fix's own (F on 2 and n - 2 degrees of freedom against the residuals'
// sigma, chi-squared on n - 2 against a stated one; two sights fit any
// point where their circles cross).
std::optional<Position> Alternative(const std::vector<Observation>& obs, const Course& c,
                                    const Solution& best, const Position& dr, double reach,
                                    std::optional<double> sigma0) {
  std::optional<Position> start = MirrorStart(obs, c, best.position);
  if (!start) return std::nullopt;
  Solution other = Solve(obs, c, *start);
  if (!other.converged || DistanceNm(other.position, best.position) < 1.0 ||
      DistanceNm(other.position, dr) > reach)
    return std::nullopt;
  const std::size_t n = obs.size();
  double sse = SumSquares(best.residuals), sseOther = SumSquares(other.residuals);
  if (n > 2) {
    double dof = static_cast<double>(n - 2);
    if (sigma0) {
      double s2 = *sigma0 * *sigma0;
      if (sseOther / s2 > ChiSquaredQuantile(0.99, dof)) return std::nullopt;
    } else {
      double s2 = std::fmax(sse / dof, LeastSpread * LeastSpread);
      if ((sseOther - sse) / (2 * s2) > FisherQuantile(0.99, 2, dof)) return std::nullopt;
    }
  }
  return other.position;
}

}  // namespace

Fixes FixOf(const std::vector<Observation>& obs, const std::vector<int>& index,
            const Course& course, const Position& dr, const Instant& time,
            std::optional<double> sigma, double reach) {
  Fixes out;
  const std::size_t n = obs.size();
  if (n < 2) return out;
  Solution all = Solve(obs, course, dr);
  out.fix = MakeFix(all, index, time, sigma);
  out.fix->alternative = Alternative(obs, course, all, dr, reach, sigma);
  // Aberrant sights out one at a time, the worst first, each test on the
  // fix from the sights still kept: one blunder spreads into the others'
  // residuals, and would make good sights seem aberrant beside it.
  std::vector<Observation> kept = obs;
  std::vector<int> keptIndex = index;
  Solution current = all;
  for (int k = 0; k < MostOutliers; ++k) {
    int worst = Aberrant(current, sigma, n);
    if (worst < 0) break;
    out.fix->outliers.push_back(keptIndex[worst]);
    kept.erase(kept.begin() + worst);
    keptIndex.erase(keptIndex.begin() + worst);
    current = Solve(kept, course, current.position);
  }
  if (!out.fix->outliers.empty() && kept.size() >= 2)
    out.withoutOutliers = MakeFix(current, keptIndex, time, sigma);
  return out;
}

}  // namespace sights
