#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/storage/before_image.hpp"
#include "graph/storage/capture_payload.hpp"
#include "graph/storage/opaque_record.hpp"

namespace tessel::graph::storage {

// The events of a recording storage's capture log. The position of an alternative in `CaptureEvent` is its
// kind number; change-data capture turns kinds 0 to 4 into its change events and ignores the rest.

// Kind 0: a node was created (updated false) or an existing node was written (updated true).
struct NodeWrittenEvent {
  std::optional<NodeBeforeImage> image;
  NodeIndex node = kNoIndex;
  bool updated = false;
};

// Kind 1.
struct NodeRemovedEvent {
  datatypes::Value id;
  InternedKey node_type;
  std::optional<NodeBeforeImage> image;
};

// Kind 2: a relationship was created (updated false) or an existing one was written (updated true).
struct EdgeWrittenEvent {
  std::optional<EdgeBeforeImage> image;
  EdgeIndex edge = kNoIndex;
  bool updated = false;
};

// Kind 3.
struct EdgeRemovedEvent {
  datatypes::Value source_id;
  datatypes::Value target_id;
  InternedKey connection_type;
  InternedKey source_type;
  InternedKey target_type;
  std::optional<EdgeBeforeImage> image;
};

// Kind 4: a node's labels or properties changed.
struct NodeChangedEvent {
  std::optional<NodeBeforeImage> image;
  NodeIndex node = kNoIndex;
};

// Kind 5: a declaration written beside the graph.
struct PayloadEvent {
  CapturePayload payload;
};

// Kind 6: who a node is, so that a reader can name it after it changed or went.
struct NodeIdentityEvent {
  datatypes::Value id;
  InternedKey node_type;
  NodeIndex node = kNoIndex;
  bool added = false;
};

// One of the edges that already led from the source to the target when another was about to be added.
struct ParallelEdge {
  EdgeIndex edge = kNoIndex;
  std::vector<std::pair<InternedKey, datatypes::Value>> properties;
};

// Kind 7: the edges of one connection type already leading from the source to the target (ascending by edge
// index), with both endpoints' ids and node types; an endpoint that is not live has a Null id and no type.
struct ParallelEdgeImageEvent {
  std::vector<ParallelEdge> edges;
  datatypes::Value source_id;
  datatypes::Value target_id;
  InternedKey connection_type;
  std::optional<InternedKey> source_type;
  std::optional<InternedKey> target_type;
  NodeIndex source = kNoIndex;
  NodeIndex target = kNoIndex;
};

// Kind 8.
struct KeyedPayloadEvent {
  std::vector<std::uint8_t> key;
  std::vector<std::uint8_t> payload;
};

// Kind 9.
struct EdgeEmbeddingEvent {
  OpaqueRecordHandle record;
};

using CaptureEvent =
    std::variant<NodeWrittenEvent, NodeRemovedEvent, EdgeWrittenEvent, EdgeRemovedEvent, NodeChangedEvent,
                 PayloadEvent, NodeIdentityEvent, ParallelEdgeImageEvent, KeyedPayloadEvent, EdgeEmbeddingEvent>;

inline std::uint8_t capture_event_kind(const CaptureEvent& event) noexcept {
  return static_cast<std::uint8_t>(event.index());
}

// The node before-image slot of an event that can carry one (kinds 0, 1 and 4), else null.
std::optional<NodeBeforeImage>* capture_event_node_image(CaptureEvent& event) noexcept;

}  // namespace tessel::graph::storage
