/*
 * Appends node identity and node-changed events to a recording wrapper's log. A label or property
 * change logs the identity first, then the change, which carries a before-image only while the
 * node has no capture map entry. That image is the pending one left by an earlier call, or else
 * one built from the wrapped storage.
 */
#include "graph/storage/capture_node_events.hpp"

#include <utility>

#include "graph/storage/capture_node_image.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::storage {
namespace {

// The node's before-image for its first logged change: the pending image when it is this node's (it holds
// what a writer saw before changing the node), else one read from the wrapped storage now.
std::optional<NodeBeforeImage> first_image(RecordingBackend& recording, NodeIndex node) {
  // A node with a map entry already has its first image in the log, so later changes carry none.
  if (recording.captured(CaptureEntity::Node, node)) return std::nullopt;
  // A pending image of another node is left where it is, and this node is read from the storage
  // instead.
  if (recording.pending_node_image && recording.pending_node_image->node == node) {
    NodeBeforeImage image = std::move(recording.pending_node_image->image);
    recording.pending_node_image.reset();
    return image;
  }
  return capture_build_node_before_image(recording, node);
}

}  // namespace

bool capture_is_on(const GraphBackend& backend) noexcept {
  const RecordingBackend* recording = backend.recording();
  return recording != nullptr && recording->capture_on;
}

void capture_node_identity(RecordingBackend& recording, const datatypes::Value& id, InternedKey node_type,
                           NodeIndex node, bool added) {
  if (recording.capture_on) recording.append(NodeIdentityEvent{id, node_type, node, added});
}

void capture_node_identity(GraphBackend& backend, const datatypes::Value& id, InternedKey node_type, NodeIndex node,
                           bool added) {
  // Testing through the const view first means that write access, which may replace a shared
  // wrapper by a copy, is requested only when there is something to append.
  if (capture_is_on(backend)) capture_node_identity(*backend.recording_for_write(), id, node_type, node, added);
}

void capture_node_label_event(GraphBackend& backend, NodeIndex node) {
  RecordingBackend* recording = backend.recording_for_write();
  if (recording == nullptr) return;
  // Only the identity depends on `capture_on`; the changed event below is appended either way.
  if (recording->capture_on) {
    if (const auto view = storage_node_view(recording->wrapped, node)) {
      const auto id = node_view_id(*view).into_owned().value_or(datatypes::Value::null());
      capture_node_identity(*recording, id, view->record->node_type, node, false);
    }
  }
  std::optional<NodeBeforeImage> image = first_image(*recording, node);
  // This must come after the identity event and before the append below, since the position stored
  // is the one the changed event is about to take. Without an image no entry is made, so a later
  // change can still supply the first one.
  if (image) capture_map_set(*recording, CaptureEntity::Node, node, recording->next_position());
  recording->append(NodeChangedEvent{std::move(image), node});
}

}  // namespace tessel::graph::storage
