/*
 * Tests in turn the three alternatives that have a node image and returns a pointer into the event
 * itself, so that a logged image can be edited in place.
 */
#include "graph/storage/capture_event.hpp"

namespace tessel::graph::storage {

std::optional<NodeBeforeImage>* capture_event_node_image(CaptureEvent& event) noexcept {
  if (auto* written = std::get_if<NodeWrittenEvent>(&event)) return &written->image;
  if (auto* removed = std::get_if<NodeRemovedEvent>(&event)) return &removed->image;
  if (auto* changed = std::get_if<NodeChangedEvent>(&event)) return &changed->image;
  return nullptr;
}

}  // namespace tessel::graph::storage
