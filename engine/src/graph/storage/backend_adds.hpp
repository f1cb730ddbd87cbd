#pragma once

#include "graph/storage/edge_record.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/node_record.hpp"

namespace tessel::graph::storage {

class GraphBackend;

// Adds a node: the shared graph is made unique first, the most recently freed slot is reused (else one is
// appended) and the slot mirror follows. With a change-record list the addition is journalled.
NodeIndex storage_add_node(GraphBackend& backend, NodeRecord record);

// Adds an edge at the head of both endpoints' chains; the peer-count cache is emptied. Both endpoints must
// be live nodes (anything else is a fault of the caller). With a change-record list the addition is
// journalled.
// Through a recording wrapper both adds go to the wrapped storage and are logged (see recording_adds.hpp).
EdgeIndex storage_add_edge(GraphBackend& backend, NodeIndex source, NodeIndex target, EdgeRecord record);
// Brings the slots an edge between these ends will touch towards the cache, ahead of its `storage_add_edge`;
// does nothing where the edge would not go straight into memory slots.
void storage_prefetch_edge_ends(const GraphBackend& backend, NodeIndex source, NodeIndex target) noexcept;

}  // namespace tessel::graph::storage
