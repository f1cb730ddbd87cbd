#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "graph/storage/backend.hpp"
#include "graph/storage/deadline.hpp"
#include "graph/storage/indices.hpp"

namespace tessel::graph::algorithms {

// The fewest relationships between two nodes when every relationship may be walked either way and every type
// counts: 0 from a node to itself, nothing when no path joins them. Breadth first from `from`, so the walk
// stops at the first layer that reaches `to`; the deadline is read at the first node and every 2^20 after.
std::expected<std::optional<std::uint64_t>, storage::QueryTimedOut> shortest_path_hops(
    const storage::GraphBackend& backend, storage::NodeIndex from, storage::NodeIndex to, storage::Deadline deadline);

}  // namespace tessel::graph::algorithms
