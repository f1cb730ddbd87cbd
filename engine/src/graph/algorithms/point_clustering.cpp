/*
 * Groups points by distance in two ways. Density clustering takes two steps: a neighbour routine
 * measures each pair once and writes symmetric lists, then the labelling works on those lists
 * alone, without coordinates or eps. K-means works on the feature vectors directly, seeding its
 * centres without randomness and then alternating assignment and averaging. Rescaling changes the
 * points in place, so it affects only what is computed after it. The clustering loops poll the run
 * limits and drop their partial results on a timeout.
 */
#include "graph/algorithms/point_clustering.hpp"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessel::graph::algorithms {

namespace {

constexpr std::uint64_t kPairsBetweenChecks = 1'024;
constexpr std::size_t kPointsBetweenChecks = 4'096;

// Features past the shorter vector are ignored, so (1, 2, 9) and (4, 6) are 5 apart. A NaN in a
// shared feature makes the result NaN, which the callers' comparisons have to allow for.
double euclidean_distance(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t features = std::min(a.size(), b.size());
  double sum = 0.0;
  for (std::size_t c = 0; c < features; ++c) {
    const double d = a[c] - b[c];
    sum += d * d;
  }
  return std::sqrt(sum);
}

// Records the close pair (i, j), i < j, in both lists; false once the lists would pass their ceiling.
bool add_close_pair(PointNeighbours& lists, std::uint64_t& entries, std::uint64_t max_entries, std::uint32_t i,
                    std::uint32_t j) {
  // Counted before anything is stored, so the lists stay within the ceiling: with max_entries = 5
  // two pairs fit, and the third, reaching 6, is refused unwritten.
  entries += 2;
  if (entries > max_entries) return false;
  // The callers walk i and then j upwards, which keeps each list ascending: a point collects its
  // lower neighbours from earlier rows, then the higher ones from its own.
  lists[i].push_back(j);
  lists[j].push_back(i);
  return true;
}

// The centre nearest to the point, the lowest on equal distances; a NaN distance never wins.
std::size_t nearest_centre(const std::vector<double>& point, const FeaturePoints& centres) {
  // Also the answer when no distance is below infinity, so a point with only NaN distances goes to
  // centre 0.
  std::size_t best = 0;
  double best_distance = std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < centres.size(); ++c) {
    const double d = euclidean_distance(point, centres[c]);
    if (d < best_distance) {
      best_distance = d;
      best = c;
    }
  }
  return best;
}

std::vector<double> mean_of(const FeaturePoints& points, std::size_t features) {
  std::vector<double> mean(features, 0.0);
  for (const std::vector<double>& point : points)
    for (std::size_t c = 0; c < features && c < point.size(); ++c) mean[c] += point[c];
  // Divides by the number of all points, so an absent trailing feature weighs as 0: (2, 4) and (6)
  // give (4, 2). The list must not be empty.
  for (double& value : mean) value /= static_cast<double>(points.size());
  return mean;
}

// The deterministic seeding: the point nearest the mean first, then repeatedly the point whose nearest centre
// is farthest away. `nearest` keeps each point's distance to its nearest centre so far, so each new centre
// costs one pass.
AlgorithmResult<FeaturePoints> seed_centres(const FeaturePoints& points, std::size_t k, const RunLimits& limits) {
  const std::vector<double> mean = mean_of(points, points.front().size());
  std::size_t first = 0;
  double first_distance = std::numeric_limits<double>::infinity();
  for (std::size_t p = 0; p < points.size(); ++p) {
    const double d = euclidean_distance(points[p], mean);
    if (d < first_distance) {
      first_distance = d;
      first = p;
    }
  }
  FeaturePoints centres{points[first]};
  // NaN stands for "not measured yet". It compares false with everything, so such a point is not
  // chosen as farthest.
  std::vector<double> nearest(points.size(), std::numeric_limits<double>::quiet_NaN());
  while (centres.size() < k) {
    if (limits.reached()) return procedure_timeout_error();
    std::size_t farthest = 0;
    double farthest_distance = -std::numeric_limits<double>::infinity();
    for (std::size_t p = 0; p < points.size(); ++p) {
      // Only the newest centre is measured, as `nearest` covers the earlier ones. For 0, 1 and 10
      // on a line (mean 3.67) the first centre is 1, the distances are 1, 0 and 9, and 10 comes
      // next.
      const double d = euclidean_distance(points[p], centres.back());
      if (!std::isnan(d) && (std::isnan(nearest[p]) || d < nearest[p])) nearest[p] = d;
      if (nearest[p] > farthest_distance) {
        farthest_distance = nearest[p];
        farthest = p;
      }
    }
    // If every point coincides with a centre, the largest distance is 0 and a duplicate is added,
    // so the loop still ends with k centres.
    centres.push_back(points[farthest]);
  }
  return centres;
}

}  // namespace

void rescale_min_max(FeaturePoints& points) {
  if (points.empty()) return;
  const std::size_t features = points.front().size();
  for (std::size_t c = 0; c < features; ++c) {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const std::vector<double>& point : points) {
      if (c >= point.size()) continue;
      // The argument order matters: std::min and std::max return the first argument when the
      // second is NaN, so a NaN value leaves the column's bounds alone.
      low = std::min(low, point[c]);
      high = std::max(high, point[c]);
    }
    const double span = high - low;
    for (std::vector<double>& point : points) {
      if (c >= point.size()) continue;
      // Values 2, 4 and 6 become 0, 0.5 and 1; the test on the span keeps a constant column from
      // dividing 0 by 0.
      point[c] = span > 0.0 ? (point[c] - low) / span : 0.0;
    }
  }
}

std::string too_many_pairs_error(std::uint64_t max_entries) {
  return "cluster(): more than " + std::to_string(max_entries) +
         " neighbour entries lie within eps (two per close pair); lower eps, match fewer nodes before the call, or "
         "use method: 'kmeans'";
}

AlgorithmResult<PointNeighbours> euclidean_neighbours(const FeaturePoints& points, double eps,
                                                      std::uint64_t max_entries, const RunLimits& limits) {
  PointNeighbours lists(points.size());
  std::uint64_t entries = 0;
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    if (limits.reached()) return procedure_timeout_error();
    for (std::uint32_t j = i + 1; j < points.size(); ++j) {
      // Written as a negation so that a NaN distance counts as not close; a plain `> eps` test
      // would let it through as a pair.
      if (!(euclidean_distance(points[i], points[j]) <= eps)) continue;
      if (!add_close_pair(lists, entries, max_entries, i, j)) return std::unexpected(too_many_pairs_error(max_entries));
    }
  }
  return lists;
}

AlgorithmResult<PointNeighbours> geodesic_neighbours(const std::vector<GeoPoint>& points, double eps_metres,
                                                     std::uint64_t max_entries, const RunLimits& limits) {
  const GeographicLib::Geodesic& earth = GeographicLib::Geodesic::WGS84();
  PointNeighbours lists(points.size());
  std::uint64_t entries = 0;
  std::uint64_t pairs = 0;
  // The test inside the loop first fires at pair 1,024, so a smaller input would otherwise miss
  // limits that are already reached.
  if (limits.reached()) return procedure_timeout_error();
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    for (std::uint32_t j = i + 1; j < points.size(); ++j) {
      if (++pairs % kPairsBetweenChecks == 0 && limits.reached()) return procedure_timeout_error();
      double metres = 0.0;
      earth.Inverse(points[i].latitude, points[i].longitude, points[j].latitude, points[j].longitude, metres);
      if (!(metres <= eps_metres)) continue;
      if (!add_close_pair(lists, entries, max_entries, i, j)) return std::unexpected(too_many_pairs_error(max_entries));
    }
  }
  return lists;
}

// Grows one cluster at a time, breadth first, from an unvisited core point. With lists {1}, {0,
// 2}, {1} and min_points = 2, point 0 is first marked noise, then point 1 opens cluster 0 and
// claims both 0 and 2.
AlgorithmResult<std::vector<std::int64_t>> dbscan_labels(const PointNeighbours& neighbours, std::uint64_t min_points,
                                                         const RunLimits& limits) {
  constexpr std::int64_t kUnvisited = -2;
  std::vector<std::int64_t> labels(neighbours.size(), kUnvisited);
  std::vector<bool> queued(neighbours.size(), false);
  std::vector<std::uint32_t> seeds;
  std::int64_t cluster = 0;
  std::uint64_t steps = 0;
  for (std::uint32_t p = 0; p < neighbours.size(); ++p) {
    if (steps++ % kPointsBetweenChecks == 0 && limits.reached()) return procedure_timeout_error();
    if (labels[p] != kUnvisited) continue;
    // The lists leave out the point itself, so min_points = 3 asks for three others. Noise is
    // provisional here, since a later cluster may still claim the point.
    if (neighbours[p].size() < min_points) {
      labels[p] = kNoiseLabel;
      continue;
    }
    labels[p] = cluster;
    seeds.assign(neighbours[p].begin(), neighbours[p].end());
    for (const std::uint32_t seed : seeds) queued[seed] = true;
    // Goes by index because `seeds` grows inside the loop, and push_back may invalidate iterators.
    for (std::size_t s = 0; s < seeds.size(); ++s) {
      if (steps++ % kPointsBetweenChecks == 0 && limits.reached()) return procedure_timeout_error();
      const std::uint32_t q = seeds[s];
      if (labels[q] == kNoiseLabel) {
        // A border point: reached from a core point, but too sparse to reach further itself.
        labels[q] = cluster;
        continue;
      }
      if (labels[q] != kUnvisited) continue;
      labels[q] = cluster;
      if (neighbours[q].size() < min_points) continue;
      for (const std::uint32_t r : neighbours[q]) {
        // Noise points are let through so that the branch above can claim them; a point already in
        // a cluster keeps its label. `queued` holds each point to one entry in `seeds`.
        if (queued[r] || (labels[r] != kUnvisited && labels[r] != kNoiseLabel)) continue;
        queued[r] = true;
        seeds.push_back(r);
      }
    }
    // Clears only the flags this cluster set, which costs less than wiping the whole vector for
    // every cluster.
    for (const std::uint32_t seed : seeds) queued[seed] = false;
    ++cluster;
  }
  return labels;
}

AlgorithmResult<std::vector<std::int64_t>> kmeans_labels(const FeaturePoints& points, std::uint64_t k,
                                                         std::uint64_t max_iterations, const RunLimits& limits) {
  if (points.empty() || k == 0) return std::vector<std::int64_t>{};
  const std::size_t centre_count = static_cast<std::size_t>(std::min<std::uint64_t>(k, points.size()));
  auto centres = seed_centres(points, centre_count, limits);
  if (!centres) return std::unexpected(std::move(centres.error()));
  const std::size_t features = points.front().size();
  // Label 0 is the answer for zero passes, and it lets a first pass that puts every point in
  // centre 0 stop at once, as with k = 1.
  std::vector<std::int64_t> labels(points.size(), 0);
  std::vector<std::uint64_t> members(centre_count);
  for (std::uint64_t pass = 0; pass < max_iterations; ++pass) {
    bool changed = false;
    for (std::size_t p = 0; p < points.size(); ++p) {
      if (p % kPointsBetweenChecks == 0 && limits.reached()) return procedure_timeout_error();
      const auto nearest = static_cast<std::int64_t>(nearest_centre(points[p], *centres));
      changed |= nearest != labels[p];
      labels[p] = nearest;
    }
    if (!changed) break;
    FeaturePoints sums(centre_count, std::vector<double>(features, 0.0));
    std::fill(members.begin(), members.end(), 0);
    for (std::size_t p = 0; p < points.size(); ++p) {
      const auto c = static_cast<std::size_t>(labels[p]);
      ++members[c];
      for (std::size_t f = 0; f < features && f < points[p].size(); ++f) sums[c][f] += points[p][f];
    }
    for (std::size_t c = 0; c < centre_count; ++c) {
      // Dividing by 0 members would turn the centre into NaN, and nearest_centre would then never
      // pick it again.
      if (members[c] == 0) continue;
      for (double& value : sums[c]) value /= static_cast<double>(members[c]);
      (*centres)[c] = std::move(sums[c]);
    }
  }
  return labels;
}

}  // namespace tessel::graph::algorithms
