#pragma once

#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

struct RecordingBackend;

// While capture is on, appends a parallel-edge image for an edge about to be added from `source` to
// `target` with `connection_type`: the edges of that type already between them (ascending by index, with
// their properties) and both endpoints' ids and node types, read from the wrapped storage. It keeps no
// memory between calls, so every addition writes its own image.
void capture_edge_endpoints_before_image(RecordingBackend& recording, NodeIndex source, NodeIndex target,
                                         InternedKey connection_type);

}  // namespace tessel::graph::storage
