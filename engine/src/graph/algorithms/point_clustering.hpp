#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/algorithms/algorithm_scope.hpp"

// Grouping of points by distance: density clustering (DBSCAN) over feature vectors or over positions on the
// earth, and k-means. A point is known by its position in the list handed in; every routine answers with one
// label per point, in position order, or with the timeout text.
namespace tessel::graph::algorithms {

using FeaturePoints = std::vector<std::vector<double>>;

struct GeoPoint {
  double latitude = 0.0;
  double longitude = 0.0;
};

// DBSCAN's label of a point that no cluster reached.
inline constexpr std::int64_t kNoiseLabel = -1;

// For each point, the positions of the other points within eps, ascending. A point is never its own neighbour.
using PointNeighbours = std::vector<std::vector<std::uint32_t>>;

// The neighbour lists hold at most this many entries by default (2 per close pair, 512 MiB of positions): the
// pairs within eps grow with the square of the point count, and a radius that takes in most points would
// otherwise hold n^2 entries.
inline constexpr std::uint64_t kDefaultMaxNeighbourEntries = std::uint64_t{1} << 27;

// Replaces each feature column (as many as the first point has) by (x - min) / (max - min), or by 0 throughout
// when the column is constant.
void rescale_min_max(FeaturePoints& points);

// Neighbours by Euclidean distance over the features both points have; a pair at exactly eps is close. The
// limits are tested before every point. Fails with the text of `too_many_pairs_error` past `max_entries`.
AlgorithmResult<PointNeighbours> euclidean_neighbours(const FeaturePoints& points, double eps,
                                                      std::uint64_t max_entries, const RunLimits& limits);

// Neighbours by geodesic distance in metres on the WGS84 ellipsoid; each pair is measured once. The limits are
// tested before the first pair and after every 1,024 pairs.
AlgorithmResult<PointNeighbours> geodesic_neighbours(const std::vector<GeoPoint>& points, double eps_metres,
                                                     std::uint64_t max_entries, const RunLimits& limits);

// "cluster(): more than {max} neighbour entries ..." -- names what the caller can change.
std::string too_many_pairs_error(std::uint64_t max_entries);

// Density clustering over the neighbour lists: a point with at least `min_points` neighbours is a core point;
// clusters are numbered 0, 1, ... in order of their first core point, a border point belongs to the cluster
// that reached it first, and every other point is noise (-1).
AlgorithmResult<std::vector<std::int64_t>> dbscan_labels(const PointNeighbours& neighbours, std::uint64_t min_points,
                                                         const RunLimits& limits);

// K-means with min(k, n) centres seeded deterministically: the point nearest the mean, then each time the
// point farthest from its nearest centre (lowest position on ties). Each pass assigns every point to its
// nearest centre (lowest centre on ties) and moves each centre to its points' mean; a centre left without
// points stays where it was. Stops after a pass that changes nothing or after `max_iterations` passes.
// Empty for no points or k = 0; every point in cluster 0 for zero passes.
AlgorithmResult<std::vector<std::int64_t>> kmeans_labels(const FeaturePoints& points, std::uint64_t k,
                                                         std::uint64_t max_iterations, const RunLimits& limits);

}  // namespace tessel::graph::algorithms
