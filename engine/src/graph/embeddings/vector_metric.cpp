/*
 * Computes the similarity score of a query vector against stored vectors, ranks scored hits, and
 * picks graph neighbours by distance. The coordinate sums go through one lane-based summation, and
 * the metric scores are built on those sums. A search resolves a metric name, prepares the query
 * once, scores each stored vector with it, and then cuts the hits down to the best k. Distances
 * and scores run in opposite directions: a smaller distance is closer, so the distance-based
 * metrics are negated to make a greater score the better one.
 */
#include "graph/embeddings/vector_metric.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <ostream>
#include <string>

namespace tessel::graph::embeddings {
namespace {

constexpr std::size_t kLanes = 8;
// Both sorts below switch method here: 20 entries are still sorted by insertion, 21 go to
// std::sort.
constexpr std::size_t kInsertionSortLimit = 20;

// Sums f(i) for i below n in eight lanes, then the tail; the lanes are added pairwise at the end.
template <typename Term>
float lane_sum(std::size_t n, Term term) {
  float lanes[kLanes] = {};
  std::size_t i = 0;
  // Takes whole groups of eight only. With n = 19 the loop runs for i = 0 and 8, and coordinates
  // 16 to 18 fall to the tail; with n = 0 neither loop runs and the sum is 0.
  for (; i + kLanes <= n; i += kLanes) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) lanes[lane] += term(i + lane);
  }
  float tail = 0.0f;
  for (; i < n; ++i) tail += term(i);
  // Float addition is not associative, so this grouping is part of the result: adding the lanes in
  // another order can change the last bits of a score.
  return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7])) + tail;
}

// Coordinates past the end of the shorter vector are ignored rather than reported;
// vector_dimension_mismatch_error is the separate check for unequal lengths.
std::size_t paired_length(std::span<const float> a, std::span<const float> b) { return std::min(a.size(), b.size()); }

// The key that orders doubles by the IEEE-754 total order when compared as signed integers.
std::int64_t total_order_key(double value) {
  // The arithmetic shift yields all ones for a negative value and zero otherwise. The XOR
  // therefore flips every bit but the sign of a negative, so that a larger magnitude gets a
  // smaller key, and leaves positives alone: -0.0 becomes -1 and +0.0 stays 0.
  const auto bits = std::bit_cast<std::int64_t>(value);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

}  // namespace

std::optional<VectorMetric> parse_vector_metric(std::string_view name) {
  if (name == "cosine") return VectorMetric::Cosine;
  if (name == "dot_product") return VectorMetric::DotProduct;
  if (name == "euclidean") return VectorMetric::Euclidean;
  if (name == "poincare") return VectorMetric::Poincare;
  return std::nullopt;
}

std::string_view vector_metric_name(VectorMetric metric) {
  switch (metric) {
    case VectorMetric::Cosine: return "cosine";
    case VectorMetric::DotProduct: return "dot_product";
    case VectorMetric::Euclidean: return "euclidean";
    case VectorMetric::Poincare: return "poincare";
  }
  // Reached only by a value outside the four enumerators, such as one cast from another byte.
  return "cosine";
}

void PrintTo(VectorMetric metric, std::ostream* out) { *out << vector_metric_name(metric); }

std::expected<VectorMetric, std::string> resolve_vector_metric(std::optional<std::string_view> stored,
                                                                std::optional<std::string_view> explicit_name) {
  // An explicit name wins even when it is unknown or empty: it then fails below and the stored
  // name is not tried.
  const std::string_view name = explicit_name ? *explicit_name : stored ? *stored : std::string_view("cosine");
  if (auto metric = parse_vector_metric(name)) return *metric;
  return std::unexpected("Unknown metric '" + std::string(name) + "'");
}

float dot_product(std::span<const float> a, std::span<const float> b) {
  const float* x = a.data();
  const float* y = b.data();
  return lane_sum(paired_length(a, b), [&](std::size_t i) { return x[i] * y[i]; });
}

float sum_of_squares(std::span<const float> a) {
  const float* x = a.data();
  return lane_sum(a.size(), [&](std::size_t i) { return x[i] * x[i]; });
}

float squared_distance(std::span<const float> a, std::span<const float> b) {
  const float* x = a.data();
  const float* y = b.data();
  return lane_sum(paired_length(a, b), [&](std::size_t i) {
    const float d = x[i] - y[i];
    return d * d;
  });
}

float l2_norm(std::span<const float> a) { return std::sqrt(sum_of_squares(a)); }

float dot_product_score(std::span<const float> query, std::span<const float> stored) {
  return dot_product(query, stored);
}

float euclidean_score(std::span<const float> query, std::span<const float> stored) {
  // Negated so that the nearer vector scores higher: differences of 3 and 4 give a distance of 5
  // and a score of -5.
  return -std::sqrt(squared_distance(query, stored));
}

// The negated hyperbolic distance, with arcosh(x) written as log(x + sqrt(x * x - 1)). For the
// query (0) and the stored (0.5), a = 1, b = 0.75 and x = 1 + 0.5 / 0.75 = 1.667, so the score is
// -log(3), about -1.099.
float poincare_score(std::span<const float> query, std::span<const float> stored) {
  // The floor keeps points on or outside the unit ball finite; fmax drops a NaN operand.
  constexpr float kFloor = 1e-7f;
  // The norms are cut to the same length as the distance, so all three sums cover the same
  // coordinates.
  const std::size_t n = paired_length(query, stored);
  const float a = std::fmax(1.0f - sum_of_squares(query.first(n)), kFloor);
  const float b = std::fmax(1.0f - sum_of_squares(stored.first(n)), kFloor);
  float x = 1.0f + 2.0f * squared_distance(query, stored) / (a * b);
  x = std::fmax(x, 1.0f);
  return -std::log(x + std::sqrt(x * x - 1.0f));
}

float cosine_score(float dot, float query_norm, float stored_norm) {
  const float p = query_norm * stored_norm;
  // Written as a negated comparison because a NaN product compares false with everything and must
  // take this branch too.
  if (!(p > 0.0f)) return 0.0f;
  return dot / p;
}

PreparedVectorQuery prepare_vector_query(std::span<const float> query, VectorMetric metric) {
  PreparedVectorQuery prepared;
  prepared.vector.assign(query.begin(), query.end());
  prepared.metric = metric;
  // The other metrics leave the norm at 0, and score_prepared_query reads it only for cosine.
  if (metric == VectorMetric::Cosine) prepared.norm = l2_norm(query);
  return prepared;
}

// The stored norm matters only for cosine, where it must be the L2 norm of the same stored vector;
// the other metrics ignore it.
float score_prepared_query(const PreparedVectorQuery& query, std::span<const float> stored, float stored_norm) {
  switch (query.metric) {
    case VectorMetric::Cosine: return cosine_score(dot_product(query.vector, stored), query.norm, stored_norm);
    case VectorMetric::DotProduct: return dot_product_score(query.vector, stored);
    case VectorMetric::Euclidean: return euclidean_score(query.vector, stored);
    case VectorMetric::Poincare: return poincare_score(query.vector, stored);
  }
  return 0.0f;
}

std::optional<std::string> vector_dimension_mismatch_error(std::size_t query_length, std::size_t dimension) {
  if (query_length == dimension) return std::nullopt;
  return "vector_score(): query vector dimension " + std::to_string(query_length) +
         " does not match embedding dimension " + std::to_string(dimension);
}

std::optional<std::pair<std::size_t, float>> first_non_finite(std::span<const float> vector) {
  for (std::size_t i = 0; i < vector.size(); ++i) {
    if (!std::isfinite(vector[i])) return std::pair{i, vector[i]};
  }
  return std::nullopt;
}

std::string non_finite_coordinate_text(std::size_t position, float value) {
  // Expects a value that is not finite, as first_non_finite returns: a finite one would be written
  // as inf or -inf.
  const char* written = std::isnan(value) ? "NaN" : value > 0 ? "inf" : "-inf";
  return "vector coordinate " + std::to_string(position) + " must be finite (got " + written + ")";
}

bool hit_before(const VectorHit& a, const VectorHit& b) {
  // Comparing integer keys keeps this a strict ordering even when scores are NaN, which
  // nth_element and sort require; comparing the doubles directly would not.
  const std::int64_t ka = total_order_key(a.score);
  const std::int64_t kb = total_order_key(b.score);
  if (ka != kb) return ka > kb;
  return a.id < b.id;
}

void select_top_k_hits(std::vector<VectorHit>& hits, std::size_t k) {
  if (hits.size() > k) {
    // Puts the k-th best hit at index k - 1 with no worse hit before it, so the resize drops only
    // hits ranked after it. For k = 0 the index would wrap around, so the step is skipped and the
    // resize empties the list.
    if (k > 0) std::nth_element(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(k - 1), hits.end(), hit_before);
    hits.resize(k);
  }
  if (hits.size() < 2) return;
  if (hits.size() <= kInsertionSortLimit) {
    for (std::size_t i = 1; i < hits.size(); ++i) {
      for (std::size_t j = i; j > 0 && hit_before(hits[j], hits[j - 1]); --j) std::swap(hits[j], hits[j - 1]);
    }
  } else {
    std::sort(hits.begin(), hits.end(), hit_before);
  }
}

void sort_by_distance(std::vector<SlotDistance>& pairs) {
  if (pairs.size() <= kInsertionSortLimit) {
    for (std::size_t i = 1; i < pairs.size(); ++i) {
      // The strict comparison stops at an equal distance, which is what keeps ties in their given
      // order.
      for (std::size_t j = i; j > 0 && pairs[j].second < pairs[j - 1].second; --j) std::swap(pairs[j], pairs[j - 1]);
    }
  } else {
    std::sort(pairs.begin(), pairs.end(), [](const SlotDistance& a, const SlotDistance& b) { return a.second < b.second; });
  }
}

std::vector<std::uint32_t> select_neighbours(std::uint32_t base, std::vector<SlotDistance> candidates,
                                             std::size_t limit,
                                             const std::function<float(std::uint32_t, std::uint32_t)>& distance) {
  // The list is the function's own copy, so erasing and sorting leave the caller's candidates
  // untouched.
  std::erase_if(candidates, [&](const SlotDistance& c) { return c.first == base; });
  sort_by_distance(candidates);
  std::vector<std::uint32_t> selected;
  std::vector<std::uint32_t> set_aside;
  selected.reserve(std::min(limit, candidates.size()));
  for (const auto& [slot, to_base] : candidates) {
    if (selected.size() >= limit) break;
    // The nearest candidate always passes, as nothing is selected yet. Say A is 1.0 from the base
    // and B is 2.0 from it but 1.5 from A: 2.0 < 1.5 fails and B is set aside. C, at 2.5 from the
    // base and 3.0 from A, is accepted.
    const bool closer_to_base = std::all_of(selected.begin(), selected.end(),
                                            [&](std::uint32_t chosen) { return to_base < distance(slot, chosen); });
    if (closer_to_base) {
      selected.push_back(slot);
    } else {
      set_aside.push_back(slot);
    }
  }
  // Fills the places still free, nearest first: with a limit of 3 the example above ends as A, C,
  // B. The result is shorter than the limit when the candidates run out.
  for (std::size_t i = 0; i < set_aside.size() && selected.size() < limit; ++i) selected.push_back(set_aside[i]);
  return selected;
}

}  // namespace tessel::graph::embeddings
