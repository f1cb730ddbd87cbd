/*
 * Passes each add to the wrapped storage and then logs the index it returned. What the log needs
 * from the record is taken before the record is moved away, and stale capture entries go before
 * the written event is appended.
 */
#include "graph/storage/recording_adds.hpp"

#include <optional>
#include <utility>

#include "graph/storage/backend_adds.hpp"
#include "graph/storage/capture_edge_image.hpp"
#include "graph/storage/capture_node_events.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::storage {

NodeIndex recording_add_node(RecordingBackend& recording, NodeRecord record) {
  // A column-backed record holds no id of its own; its writer logs the identity once the row is known.
  std::optional<datatypes::Value> own_id;
  if (recording.capture_on && record.column_row() == nullptr) own_id = record.id();
  // Copied out now because the record is moved from on the next line.
  const InternedKey node_type = record.node_type;
  const NodeIndex node = storage_add_node(recording.wrapped, std::move(record));
  if (own_id) capture_node_identity(recording, *own_id, node_type, node, true);
  // An entry left under a reused index would make `captured` answer true for the new node.
  if (recording.enrich_images) recording.capture_map.erase(CaptureKey{CaptureEntity::Node, node});
  recording.append(NodeWrittenEvent{std::nullopt, node, false});
  return node;
}

EdgeIndex recording_add_edge(RecordingBackend& recording, NodeIndex source, NodeIndex target, EdgeRecord record) {
  // Runs before the add so that the image shows the endpoints without the new edge.
  capture_edge_endpoints_before_image(recording, source, target, record.connection_type);
  const EdgeIndex edge = storage_add_edge(recording.wrapped, source, target, std::move(record));
  if (recording.enrich_images) recording.capture_map.erase(CaptureKey{CaptureEntity::Edge, edge});
  recording.append(EdgeWrittenEvent{std::nullopt, edge, false});
  return edge;
}

}  // namespace tessel::graph::storage
