#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "graph/storage/backend_counts.hpp"
#include "graph/storage/chain_edges.hpp"
#include "graph/storage/deadline.hpp"

namespace tessel::graph::storage {

// The edges of one node's chain that pass the filter, counted one by one. `type_of` reads a peer's node type
// where the chain's storage keeps it (none for a node that is not live). Every edge of the chain counts as
// visited for the deadline, whatever its type.
template <typename TypeOf>
std::expected<std::uint64_t, QueryTimedOut> count_chain_edges(ChainEdges chain, NodeIndex node, Direction direction,
                                                              const IncidentEdgeFilter& filter, Deadline deadline,
                                                              TypeOf type_of) {
  DeadlineCheck check(deadline);
  std::uint64_t count = 0;
  while (auto edge = chain.next()) {
    if (check.expired_at_next_item()) return std::unexpected(QueryTimedOut{});
    if (filter.connection_type && edge->connection_type != *filter.connection_type) continue;
    const NodeIndex peer = edge->peer(direction);
    if (filter.leave_out_self_loops && peer == node) continue;
    if (filter.peer_type) {
      if (type_of(peer) != *filter.peer_type) continue;
    }
    ++count;
  }
  return count;
}

// A peer's node type in slots that hold records (none when it is not live).
inline std::optional<InternedKey> stable_node_type(const MemorySlots& slots, NodeIndex node) {
  const NodeRecord* record = slots.node(node);
  return record != nullptr ? std::optional<InternedKey>(record->node_type) : std::nullopt;
}

}  // namespace tessel::graph::storage
