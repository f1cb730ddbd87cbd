#pragma once

#include <optional>
#include <string>
#include <vector>

#include "graph/storage/backend.hpp"
#include "graph/storage/before_image.hpp"

namespace tessel::graph::storage {

struct RecordingBackend;

// The node's before-image read from the wrapped storage: none unless the wrapper records images
// (`enrich_images`), the node has no image yet (no capture map entry) and the node is live.
std::optional<NodeBeforeImage> capture_build_node_before_image(const RecordingBackend& recording, NodeIndex node);

// A copy of the before-image this statement already logged for the node (the first one), if any; a removal
// after earlier changes carries the node as it was when the statement began.
std::optional<NodeBeforeImage> capture_logged_node_image(const RecordingBackend& recording, NodeIndex node);

// Keeps the image as the pending node image (replacing an earlier one) when the backend is a recording
// wrapper that records images and the node has no image in the log yet; otherwise the image is dropped.
void capture_node_before_image(GraphBackend& backend, NodeIndex node, NodeBeforeImage image);

// Gives the node's logged before-images the label names they lacked: on a recording wrapper that records
// images, each image the node's capture map entry points at takes a copy of the names unless it has names
// already (the first names given are those from before the statement's first label change).
void capture_node_properties(GraphBackend& backend, NodeIndex node, std::vector<std::string> label_names);

// The before-image a label change needs, with the node's current label names: when the node already has
// an image in the log, its names are filled in as above; otherwise a new image with the names becomes the
// pending image. Only on a recording wrapper that keeps before-images.
void capture_node_label_image(GraphBackend& backend, NodeIndex node, std::vector<std::string> label_names);

}  // namespace tessel::graph::storage
