#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/deadline.hpp"
#include "graph/storage/indices.hpp"

namespace tessel::graph::algorithms {

// Which way a relationship may be walked from the node the search stands on.
enum class SearchDirection : std::uint8_t { Both, Outgoing, Incoming };

// The nodes of one fewest-hop path from `source` to `target`, both included ([source] when they are the same
// node), or none when no path joins them. Every relationship is one hop; with `keys`, only relationships of
// those types are walked. Breadth first from both ends at once, always growing the side whose frontier is
// smaller (the forward side on a tie), so the two searches meet at the cheaper end; the first meeting ends the
// search. The deadline and cancel flag are tested at the first expanded node and every 2^20 after; reaching
// them fails the search rather than answering "no path".
std::expected<std::optional<std::vector<storage::NodeIndex>>, storage::QueryTimedOut> bidirectional_shortest_path(
    const storage::GraphBackend& backend, storage::NodeIndex source, storage::NodeIndex target,
    const std::optional<TypeKeys>& keys, SearchDirection direction, const RunLimits& limits);

}  // namespace tessel::graph::algorithms
