#pragma once

#include <absl/functional/function_ref.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/storage/deadline.hpp"
#include "graph/storage/edge_reference.hpp"
#include "graph/storage/indices.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}  // namespace tessel::graph::storage

namespace tessel::graph::algorithms {

// Which way a relationship may be walked from the node the search stands on.
enum class SearchDirection : std::uint8_t { Both, Outgoing, Incoming };

// One relationship a walk crosses and the node it leads to.
struct WalkStep {
  storage::EdgeIndex edge = storage::kNoIndex;
  storage::NodeIndex node = storage::kNoIndex;
};

using Walk = std::vector<WalkStep>;

// What the two-ended walk search may cross. From a node it reads the relationships of `directions` (those of a
// walk from the source towards the target; the target's side reads them reversed), narrowed to `type_hint` when
// only one type can pass, and crosses those `admits` takes. `admits` must not depend on which end the search
// stands on: both sides test the same relationship.
struct WalkRules {
  std::span<const storage::Direction> directions;
  std::optional<storage::InternedKey> type_hint;
  // No walk longer than this many hops is looked for; none: no bound.
  std::optional<std::uint64_t> max_hops;
  // 1: one shortest walk; more: every shortest walk, up to this many (parallel relationships multiply them).
  std::size_t max_walks = 1;
};

// The fewest-hop walks from `source` to a different `target` (none when no walk joins them within the bound).
// Breadth first from both ends at once, always growing the side whose frontier is smaller (the source's side on
// a tie), so the searches meet at the cheaper end. One walk ends at the first meeting; every walk finishes the
// layer of the first meeting, since each shortest walk passes one node of that layer. `stopped` is asked at the
// first node expanded and every 4096 nodes and relationships after; when it answers true the search fails
// rather than answering "no walk".
std::expected<std::vector<Walk>, storage::QueryTimedOut> bidirectional_shortest_walks(
    const storage::GraphBackend& backend, storage::NodeIndex source, storage::NodeIndex target,
    const WalkRules& rules, absl::FunctionRef<bool(const storage::EdgeReference&)> admits,
    absl::FunctionRef<bool()> stopped);

// The nodes of one fewest-hop path from `source` to `target`, both included ([source] when they are the same
// node), or none when no path joins them. Every relationship is one hop; with `keys`, only relationships of
// those types are walked. The two-ended walk search above; reaching the deadline or cancel flag fails the
// search rather than answering "no path".
std::expected<std::optional<std::vector<storage::NodeIndex>>, storage::QueryTimedOut> bidirectional_shortest_path(
    const storage::GraphBackend& backend, storage::NodeIndex source, storage::NodeIndex target,
    const std::optional<TypeKeys>& keys, SearchDirection direction, const RunLimits& limits);

}  // namespace tessel::graph::algorithms
