#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/backend_reads.hpp"

// The shared frame of the graph algorithms: the nodes in scope in storage order, the dense position of each,
// and one pass over the live edges that hands on those with both ends in scope.
namespace tessel::graph::storage {
class GraphBackend;
}  // namespace tessel::graph::storage

namespace tessel::graph::algorithms {

using storage::NodeIndex;

// Every live node in storage order, kept when the set holds it (all of them without a set).
std::vector<NodeIndex> collect_scope_nodes(const storage::GraphBackend& backend, const std::optional<NodeSet>& scope);

// The scope position of each node index below the bound (one past the highest index listed); every other
// index maps to `kOutside`. A node listed twice keeps its last position.
class PositionMap {
 public:
  static constexpr std::uint32_t kOutside = 0xFFFFFFFFu;

  explicit PositionMap(std::span<const NodeIndex> nodes);
  std::uint32_t operator[](NodeIndex node) const noexcept {
    return node < positions_.size() ? positions_[node] : kOutside;
  }

 private:
  std::vector<std::uint32_t> positions_;
};

inline bool type_admitted(const std::optional<TypeKeys>& keys, storage::InternedKey type) noexcept {
  return !keys || std::find(keys->begin(), keys->end(), type) != keys->end();
}

// Walks every live edge once and calls `visit(source position, target position)`, or `visit(source position,
// target position, edge)` when it takes the edge too, for each edge of an admitted type with both ends in
// scope, in storage order. The limits are tested after every 2^20-th edge
// examined; false when they were reached (the walk stops there).
template <typename Visit>
bool for_each_scoped_edge(const storage::GraphBackend& backend, const PositionMap& positions,
                          const std::optional<TypeKeys>& keys, const RunLimits& limits, Visit&& visit) {
  constexpr std::uint64_t kStride = std::uint64_t{1} << 20;
  std::uint64_t examined = 0;
  storage::EdgeReferences edges = storage::storage_edge_references(backend);
  while (const auto edge = edges.next()) {
    if (++examined % kStride == 0 && limits.reached()) return false;
    if (!type_admitted(keys, edge->connection_type)) continue;
    const std::uint32_t source = positions[edge->source];
    const std::uint32_t target = positions[edge->target];
    if (source == PositionMap::kOutside || target == PositionMap::kOutside) continue;
    if constexpr (std::is_invocable_v<Visit, std::uint32_t, std::uint32_t, const storage::EdgeReference&>)
      visit(source, target, *edge);
    else
      visit(source, target);
  }
  return true;
}

// One list of positions per scope position, packed in one array: the list of p is
// members[offsets[p] .. offsets[p + 1]). Built from (owner, member) entries by a counting sort, so no list owns
// an allocation and a whole-graph algorithm reads its neighbours from two flat arrays.
class Adjacency {
 public:
  Adjacency() : offsets_(1, 0) {}

  // The lists of `n` positions from the entries, each list in entry order; with `sort_and_dedupe`, ascending
  // with each member once.
  static Adjacency from_entries(std::size_t n, std::span<const std::pair<std::uint32_t, std::uint32_t>> entries,
                                bool sort_and_dedupe);

  std::size_t size() const noexcept { return offsets_.size() - 1; }
  std::span<const std::uint32_t> operator[](std::size_t p) const noexcept {
    return {members_.data() + offsets_[p], members_.data() + offsets_[p + 1]};
  }

 private:
  std::vector<std::uint64_t> offsets_;
  std::vector<std::uint32_t> members_;
};

enum class NeighbourLists : std::uint8_t { Undirected, Incoming };

// One list per position of `nodes`, sorted ascending without repeats, from the in-scope connections: both ends
// of each connection for the undirected view (a self-loop makes a node its own neighbour), the sources of a
// position's incoming connections otherwise.
AlgorithmResult<Adjacency> build_neighbour_lists(const storage::GraphBackend& backend, const AlgorithmScope& scope,
                                                 const std::vector<NodeIndex>& nodes, NeighbourLists kind);

}  // namespace tessel::graph::algorithms
