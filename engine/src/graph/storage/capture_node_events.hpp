#pragma once

#include "datatypes/value.hpp"
#include "graph/storage/backend.hpp"

namespace tessel::graph::storage {

struct RecordingBackend;

// Whether this backend's own layer is a recording wrapper whose capture is on.
bool capture_is_on(const GraphBackend& backend) noexcept;

// Appends a node identity event (a copy of the id, the node type, the index, whether the node was just
// added) while the wrapper's capture is on.
void capture_node_identity(RecordingBackend& recording, const datatypes::Value& id, InternedKey node_type,
                           NodeIndex node, bool added);
// The same on a backend whose own layer is a recording wrapper; nothing on any other.
void capture_node_identity(GraphBackend& backend, const datatypes::Value& id, InternedKey node_type, NodeIndex node,
                           bool added);

// Records that the node's labels or properties changed, on a recording wrapper: its identity (while capture
// is on), then a node-changed event carrying the node's before-image when this is the first the log sees of
// the node (the pending image when it is this node's, else one read now), the capture map pointing at it.
void capture_node_label_event(GraphBackend& backend, NodeIndex node);

}  // namespace tessel::graph::storage
