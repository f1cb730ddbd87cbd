#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/storage/deadline.hpp"
#include "graph/storage/indices.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}  // namespace tessel::graph::storage

namespace tessel::graph::algorithms {

// The fewest relationships between two nodes when every relationship may be walked either way and every type
// counts: 0 from a node to itself, nothing when no path joins them. The length of the bidirectional search's
// path, so a timeout or a cancel fails it rather than answering "no path".
std::expected<std::optional<std::uint64_t>, storage::QueryTimedOut> shortest_path_hops(
    const storage::GraphBackend& backend, storage::NodeIndex from, storage::NodeIndex to, const RunLimits& limits);

}  // namespace tessel::graph::algorithms
