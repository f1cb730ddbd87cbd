/*
 * Builds, parks and completes the before-images of nodes. An image starts as the pending image of
 * the wrapper and reaches the log with a later event; from then on the capture map leads to it,
 * and label names are filled in there. Each function that changes something first tests the const
 * view of the wrapper and asks for write access only if there is work to do.
 */
#include "graph/storage/capture_node_image.hpp"

#include <utility>
#include <variant>

#include "graph/storage/node_view.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::storage {

std::optional<NodeBeforeImage> capture_build_node_before_image(const RecordingBackend& recording, NodeIndex node) {
  if (!recording.enrich_images || recording.captured(CaptureEntity::Node, node)) return std::nullopt;
  const auto view = storage_node_view(recording.wrapped, node);
  if (!view) return std::nullopt;
  NodeBeforeImage image;
  image.node = node;
  image.node_type = view->record->node_type;
  // An id that cannot be had as an owned value becomes Null rather than failing the image.
  image.id = node_view_id(*view).into_owned().value_or(datatypes::Value::null());
  image.title = node_view_title(*view).into_owned().value_or(datatypes::Value::null());
  // `label_names` stays unset here, which is what lets a later call tell an image without names
  // from one that has them.
  image.properties = node_properties_entries(*view);
  return image;
}

std::optional<NodeBeforeImage> capture_logged_node_image(const RecordingBackend& recording, NodeIndex node) {
  if (!recording.enrich_images) return std::nullopt;
  const auto entry = recording.capture_map.find(CaptureKey{CaptureEntity::Node, node});
  // The first position is the one that holds the earliest image. It is checked against the log's
  // length: with 5 events, position 5 already yields none.
  if (entry == recording.capture_map.end() || entry->second.first >= recording.capture_log.size()) return std::nullopt;
  const CaptureEvent& event = recording.capture_log[entry->second.first];
  if (const auto* written = std::get_if<NodeWrittenEvent>(&event)) return written->image;
  if (const auto* removed = std::get_if<NodeRemovedEvent>(&event)) return removed->image;
  if (const auto* changed = std::get_if<NodeChangedEvent>(&event)) return changed->image;
  return std::nullopt;
}

void capture_node_before_image(GraphBackend& backend, NodeIndex node, NodeBeforeImage image) {
  const RecordingBackend* recording = backend.recording();
  // Once the node has a map entry, its earlier image stands and a newer one would show a state
  // from the middle of the statement.
  if (recording == nullptr || !recording->enrich_images || recording->captured(CaptureEntity::Node, node)) return;
  backend.recording_for_write()->pending_node_image = PendingNodeImage{node, std::move(image)};
}

void capture_node_properties(GraphBackend& backend, NodeIndex node, std::vector<std::string> label_names) {
  const RecordingBackend* shared = backend.recording();
  if (shared == nullptr || !shared->enrich_images || !shared->captured(CaptureEntity::Node, node)) return;
  RecordingBackend& recording = *backend.recording_for_write();
  // A writer's copy of a shared wrapper starts with an empty map: nothing of its own to fill.
  const auto entry = recording.capture_map.find(CaptureKey{CaptureEntity::Node, node});
  if (entry == recording.capture_map.end()) return;
  // Positions past the log's end, events without an image and images that already have names are
  // passed over. The names are copied, not moved, because two images may need them.
  const auto fill = [&](std::size_t position) {
    if (position >= recording.capture_log.size()) return;
    std::optional<NodeBeforeImage>* image = capture_event_node_image(recording.capture_log[position]);
    if (image != nullptr && *image && !(*image)->label_names) (*image)->label_names = label_names;
  };
  fill(entry->second.first);
  // An entry of 3 and 7 fills both events; an entry of 3 and 3 names one event, which is filled
  // once.
  if (entry->second.second != entry->second.first) fill(entry->second.second);
}

void capture_node_label_image(GraphBackend& backend, NodeIndex node, std::vector<std::string> label_names) {
  const RecordingBackend* recording = backend.recording();
  // Labels belong to the before-image: kept whenever before-images are.
  if (recording == nullptr || !recording->enrich_images) return;
  if (recording->captured(CaptureEntity::Node, node)) {
    capture_node_properties(backend, node, std::move(label_names));
    return;
  }
  // None here means the node is not live, as the other two conditions were ruled out above.
  auto image = capture_build_node_before_image(*recording, node);
  if (!image) return;
  image->label_names = std::move(label_names);
  capture_node_before_image(backend, node, std::move(*image));
}

}  // namespace tessel::graph::storage
