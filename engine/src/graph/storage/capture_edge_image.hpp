#pragma once

#include <optional>

#include "graph/storage/before_image.hpp"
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

// The edge's before-image read from the wrapped storage: none unless the wrapper records images
// (`enrich_images`), the edge has no image yet in this statement (no capture map entry) and the edge is live.
std::optional<EdgeBeforeImage> capture_build_edge_before_image(const RecordingBackend& recording, EdgeIndex edge);

// A copy of the before-image this statement already logged for the edge (the first one), if any.
std::optional<EdgeBeforeImage> capture_logged_edge_image(const RecordingBackend& recording, EdgeIndex edge);

}  // namespace tessel::graph::storage
