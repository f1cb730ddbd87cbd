/*
 * Builds the edge images a recording layer logs, reading the wrapped storage, so each function
 * must run before the change it describes is forwarded. One appends the list of parallel edges
 * between two nodes; the other two give a single edge's before-image, either built fresh or copied
 * back from the log, and callers try them in that order.
 */
#include "graph/storage/capture_edge_image.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::storage {
namespace {

// The defaults, a null id and no type, stand for a node that is not live.
struct Endpoint {
  datatypes::Value id = datatypes::Value::null();
  std::optional<InternedKey> node_type;
};

Endpoint read_endpoint(const GraphBackend& storage, NodeIndex node) {
  const auto view = storage_node_view(storage, node);
  if (!view) return {};
  return Endpoint{node_view_id(*view).into_owned().value_or(datatypes::Value::null()), view->record->node_type};
}

}  // namespace

void capture_edge_endpoints_before_image(RecordingBackend& recording, NodeIndex source, NodeIndex target,
                                         InternedKey connection_type) {
  if (!recording.capture_on) return;
  Endpoint from = read_endpoint(recording.wrapped, source);
  Endpoint to = read_endpoint(recording.wrapped, target);
  std::vector<ParallelEdge> edges;
  EdgesConnecting connecting = storage_edges_connecting(recording.wrapped, source, target);
  // Property lists are copied into the event, which outlives the change to come. With no edge of
  // the type the event is still appended, holding an empty list.
  while (const auto edge = connecting.next()) {
    if (edge->connection_type == connection_type) edges.push_back(ParallelEdge{edge->index, edge->record->properties.list()});
  }
  // The walk's order is not relied on: edges met as 9, 2, 5 are logged as 2, 5, 9.
  std::sort(edges.begin(), edges.end(), [](const ParallelEdge& a, const ParallelEdge& b) { return a.edge < b.edge; });
  recording.append(ParallelEdgeImageEvent{std::move(edges), std::move(from.id), std::move(to.id), connection_type,
                                          from.node_type, to.node_type, source, target});
}

std::optional<EdgeBeforeImage> capture_logged_edge_image(const RecordingBackend& recording, EdgeIndex edge) {
  if (!recording.enrich_images) return std::nullopt;
  const auto entry = recording.capture_map.find(CaptureKey{CaptureEntity::Edge, edge});
  // The stored position indexes the log, so it is checked against the log's size before use.
  if (entry == recording.capture_map.end() || entry->second.first >= recording.capture_log.size()) return std::nullopt;
  const CaptureEvent& event = recording.capture_log[entry->second.first];
  // Only a written event yields an image here; an entry pointing at any other kind of event gives
  // none.
  if (const auto* written = std::get_if<EdgeWrittenEvent>(&event)) return written->image;
  return std::nullopt;
}

std::optional<EdgeBeforeImage> capture_build_edge_before_image(const RecordingBackend& recording, EdgeIndex edge) {
  // An edge already captured gives none, which keeps the first image: for a property going 1, 2, 3
  // in one statement, the image holds 1.
  if (!recording.enrich_images || recording.captured(CaptureEntity::Edge, edge)) return std::nullopt;
  const auto endpoints = storage_edge_endpoints(recording.wrapped, edge);
  const EdgeRecord* record = storage_edge_weight(recording.wrapped, edge);
  if (!endpoints || record == nullptr) return std::nullopt;
  return EdgeBeforeImage{edge, endpoints->first, endpoints->second, record->connection_type, record->properties.list()};
}

}  // namespace tessel::graph::storage
