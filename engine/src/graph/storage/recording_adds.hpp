#pragma once

#include "graph/storage/edge_record.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/node_record.hpp"

namespace tessel::graph::storage {

struct RecordingBackend;

// Adds a node to the wrapped storage and logs it: the identity of a node that keeps its own property map
// (while capture is on), then a node-written event (created) without a before-image. A capture map entry
// left for the index by an earlier node in that slot is dropped when images are recorded.
NodeIndex recording_add_node(RecordingBackend& recording, NodeRecord record);

// Adds an edge to the wrapped storage and logs it: the parallel-edge image of its endpoints first (while
// capture is on), then an edge-written event (created). A stale capture map entry for the index is dropped
// as for nodes.
EdgeIndex recording_add_edge(RecordingBackend& recording, NodeIndex source, NodeIndex target, EdgeRecord record);

}  // namespace tessel::graph::storage
