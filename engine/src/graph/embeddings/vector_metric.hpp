#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The similarity metrics of embedding stores, their scores, the order of scored hits and the neighbour choice
// of the HNSW graph. Every score is computed in 32-bit floats; a higher score is always the closer match.
namespace tessel::graph::embeddings {

// The numbers are the metric byte an HNSW index saves; an index never carries Poincare.
enum class VectorMetric : std::uint8_t { Cosine = 0, DotProduct = 1, Euclidean = 2, Poincare = 3 };

// Exact, case-sensitive names: "cosine", "dot_product", "euclidean", "poincare".
std::optional<VectorMetric> parse_vector_metric(std::string_view name);
std::string_view vector_metric_name(VectorMetric metric);
// Writes the metric's name, so that a test parameter reads as the metric it is.
void PrintTo(VectorMetric metric, std::ostream* out);

// The metric a search scores with: the explicit name when given, else the store's recorded one, else cosine.
// A name outside the four fails with "Unknown metric '<name>'".
std::expected<VectorMetric, std::string> resolve_vector_metric(std::optional<std::string_view> stored,
                                                                std::optional<std::string_view> explicit_name);

// Sums over paired coordinates, accumulated in eight independent 32-bit lanes and a tail so that they vectorise.
float dot_product(std::span<const float> a, std::span<const float> b);
float sum_of_squares(std::span<const float> a);
float squared_distance(std::span<const float> a, std::span<const float> b);
// The L2 norm in 32-bit arithmetic; the store keeps this per slot so scoring never recomputes it.
float l2_norm(std::span<const float> a);

float dot_product_score(std::span<const float> query, std::span<const float> stored);
float euclidean_score(std::span<const float> query, std::span<const float> stored);
float poincare_score(std::span<const float> query, std::span<const float> stored);
// Cosine from a dot product and the two norms: 0 when the product of the norms is not above 0 (a zero vector,
// or NaN), so a zero vector never scores NaN.
float cosine_score(float dot, float query_norm, float stored_norm);

// A query prepared once and scored against many stored vectors: cosine keeps the query's norm.
struct PreparedVectorQuery {
  std::vector<float> vector;
  VectorMetric metric = VectorMetric::Cosine;
  float norm = 0.0f;
};

PreparedVectorQuery prepare_vector_query(std::span<const float> query, VectorMetric metric);
float score_prepared_query(const PreparedVectorQuery& query, std::span<const float> stored, float stored_norm);

// "vector_score(): query vector dimension <q> does not match embedding dimension <d>", or nothing when equal.
std::optional<std::string> vector_dimension_mismatch_error(std::size_t query_length, std::size_t dimension);

// The position and value of the first NaN or infinite coordinate, or nothing when every one is finite.
std::optional<std::pair<std::size_t, float>> first_non_finite(std::span<const float> vector);
// "vector coordinate <i> must be finite (got <x>)", the value written NaN, inf or -inf.
std::string non_finite_coordinate_text(std::size_t position, float value);

// One scored entity of a search.
struct VectorHit {
  std::uint64_t id = 0;
  double score = 0.0;
};

// Hit order: the greater score under the IEEE-754 total order of doubles first (+0.0 before -0.0, a positive
// NaN before +inf), then the smaller id.
bool hit_before(const VectorHit& a, const VectorHit& b);

// Keeps the best k hits, best first: a selection step before the sort, so the cost is linear plus k log k.
void select_top_k_hits(std::vector<VectorHit>& hits, std::size_t k);

// A (slot, distance) pair of the HNSW graph; a smaller distance is closer.
using SlotDistance = std::pair<std::uint32_t, float>;

// The neighbour choice of the HNSW graph with pruned connections kept: candidates other than the base, in
// ascending distance, are accepted when strictly closer to the base than to every slot accepted so far; the
// set-aside ones then fill up to `limit`, in the order they were set aside.
std::vector<std::uint32_t> select_neighbours(std::uint32_t base, std::vector<SlotDistance> candidates,
                                             std::size_t limit,
                                             const std::function<float(std::uint32_t, std::uint32_t)>& distance);

// Sorts pairs ascending by distance: an insertion sort up to 20 entries (equal distances keep their order),
// an unstable general sort above.
void sort_by_distance(std::vector<SlotDistance>& pairs);

}  // namespace tessel::graph::embeddings
