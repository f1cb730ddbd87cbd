#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/embeddings/vector_metric.hpp"

namespace tessel::graph::embeddings {

// The tuning of an HNSW graph: neighbours per slot above layer 0 (layer 0 allows twice as many), the beam while
// linking a slot, and the beam of a search that names none.
struct HnswParams {
  std::size_t m = 16;
  std::size_t ef_construction = 200;
  std::size_t ef_search = 64;
};

// The store's vectors as every distance computation reads them; the index never owns them.
struct VectorView {
  std::span<const float> data;
  std::span<const float> norms;
  std::size_t dimension = 0;
  VectorMetric metric = VectorMetric::Cosine;

  std::span<const float> vector(std::uint32_t slot) const {
    return data.subspan(static_cast<std::size_t>(slot) * dimension, dimension);
  }
  // Smaller is closer: cosine 1 - cos (1 when either norm is 0), dot product negated, euclidean distance.
  float distance(std::span<const float> a, float a_norm, std::span<const float> b, float b_norm) const;
  float distance_between(std::uint32_t a, std::uint32_t b) const {
    return distance(vector(a), norms[a], vector(b), norms[b]);
  }
};

// Every field of an index, as a saved graph keeps it and gives it back.
struct HnswTopology {
  std::vector<std::uint8_t> levels;
  std::vector<std::vector<std::vector<std::uint32_t>>> layers;  // by slot, by layer: the neighbour list
  std::optional<std::uint32_t> entry_point;
  HnswParams params;
  std::size_t dimension = 0;
  std::size_t node_count = 0;
  std::size_t max_level = 0;
  std::uint64_t seed = 0;
  std::uint64_t level_draws = 0;
  VectorMetric metric = VectorMetric::Cosine;
};

// A hierarchical navigable small-world graph over the slots of one embedding store. Built whole in parallel,
// then kept current one slot at a time: new slots are inserted in ascending, contiguous order and changed
// slots relinked. The level of slot j is a pure function of (seed, j), so incremental inserts draw the levels
// a fresh build would have drawn.
class HnswIndex {
 public:
  using Filter = std::function<bool(std::uint32_t slot, float distance)>;

  // Builds over every whole vector of `data` (a trailing partial vector is ignored); `norms` holds one norm per
  // slot. `threads` 0 uses every available thread; with one thread slots are linked in ascending order and the
  // result is deterministic. Dimension 0 or fewer floats than one vector gives an empty index.
  static HnswIndex build(std::span<const float> data, std::span<const float> norms, std::size_t dimension,
                         VectorMetric metric, HnswParams params, std::uint64_t seed, unsigned threads = 0);

  static HnswIndex from_topology(HnswTopology topology) { return HnswIndex(std::move(topology)); }
  const HnswTopology& topology() const { return t_; }

  // At most k (slot, distance) pairs, ascending by distance; the beam is max(ef or ef_search, k).
  std::vector<SlotDistance> search(std::span<const float> query, float query_norm, std::size_t k,
                                   std::optional<std::size_t> ef, std::span<const float> data,
                                   std::span<const float> norms) const;

  // As search, keeping only slots the filter accepts (rejected ones still guide the walk); nothing when layer 0
  // visits more slots than `visit_budget`, for the caller to scan exactly instead.
  std::optional<std::vector<SlotDistance>> search_filtered(std::span<const float> query, float query_norm,
                                                           std::size_t k, std::optional<std::size_t> ef,
                                                           std::span<const float> data, std::span<const float> norms,
                                                           const Filter& filter, std::size_t visit_budget) const;

  // Adds the next slot (equal to node_count) after checking the index and the buffers.
  std::expected<void, std::string> incremental_insert(std::uint32_t slot, std::span<const float> data,
                                                      std::span<const float> norms, std::size_t dimension);
  // Reconnects an existing slot whose vector changed; incoming links to it are kept.
  std::expected<void, std::string> relink(std::uint32_t slot, std::span<const float> data,
                                          std::span<const float> norms, std::size_t dimension);

  std::size_t node_count() const { return t_.node_count; }
  std::size_t dimension() const { return t_.dimension; }
  VectorMetric metric() const { return t_.metric; }
  const HnswParams& params() const { return t_.params; }
  std::optional<std::uint32_t> entry_point() const { return t_.entry_point; }
  std::size_t max_level() const { return t_.max_level; }
  std::uint8_t level_of(std::uint32_t slot) const { return t_.levels[slot]; }
  std::span<const std::uint32_t> neighbours(std::uint32_t slot, std::size_t layer) const;
  // Bytes held by the graph itself (levels and neighbour lists), not the vectors.
  std::size_t memory_bytes() const;

  // Level draw number `draw` of `seed` for neighbour count m (SplitMix64 of the mixed draw, then
  // floor(-ln U / ln max(m, 2))), kept in one byte.
  static std::uint8_t draw_level(std::uint64_t seed, std::uint64_t draw, std::size_t m);

  // The checks shared by the build and the incremental steps: "HNSW tuning parameters are outside their valid
  // range" and "HNSW layer-zero degree bound overflows usize".
  static std::optional<std::string> check_params(const HnswParams& params);

 private:
  explicit HnswIndex(HnswTopology topology) : t_(std::move(topology)) {}
  std::optional<std::string> check_topology() const;
  VectorView view(std::span<const float> data, std::span<const float> norms) const {
    return VectorView{data, norms, t_.dimension, t_.metric};
  }
  void link_node(std::uint32_t slot, std::size_t level, std::uint32_t entry, const VectorView& view);
  // The slots layer 0 starts from: the beam of the walk from the entry point down through the upper layers.
  std::vector<std::uint32_t> descend(std::span<const float> query, float query_norm, const VectorView& view) const;

  HnswTopology t_;
};

}  // namespace tessel::graph::embeddings
