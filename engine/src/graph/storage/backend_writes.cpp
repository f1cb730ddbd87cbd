/*
 * Sends each node or edge change to the storage the backend holds, testing for a recording layer
 * first, then a fork overlay, then a disk graph, with the in-memory graph as the last case. A
 * recording layer reads what it must log from the wrapped storage while the old state is still
 * there, then calls the same function on the wrapped backend, which makes the tests again. Events
 * for writes are appended before the change, those for removals after it has succeeded. The
 * capture map ties an element to the log position of its image, so the position is taken
 * immediately before the append that fills it.
 */
#include "graph/storage/backend_writes.hpp"

#include "hashing/flat_hash.hpp"

#include <utility>

#include "graph/storage/backend_reads.hpp"
#include "graph/storage/capture_edge_image.hpp"
#include "graph/storage/capture_node_events.hpp"
#include "graph/storage/capture_node_image.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/fork_fold.hpp"
#include "graph/storage/memory_graph_writes.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::storage {
namespace {

using datatypes::Value;

// The node-written capture of a recording layer, before the write reaches the wrapped storage: the node's
// identity (while capture is on), its before-image when the log has none yet, then the node-written event.
void capture_node_written(RecordingBackend& recording, NodeIndex node) {
  // Read from the wrapped storage, which still holds the old state because callers forward the
  // write only after this returns. A node that is not live logs nothing, and the write is still
  // forwarded.
  const auto view = storage_node_view(recording.wrapped, node);
  if (!view) return;
  if (recording.capture_on) {
    const Value id = node_view_id(*view).into_owned().value_or(Value::null());
    capture_node_identity(recording, id, view->record->node_type, node, false);
  }
  // With a title going from A to B to C in one statement, the first call logs an image holding A;
  // the second builds none, since the node has its image, and appends an event without one. The
  // map entry is therefore set only on the first.
  std::optional<NodeBeforeImage> image = capture_build_node_before_image(recording, node);
  if (image) capture_map_set(recording, CaptureEntity::Node, node, recording.next_position());
  recording.append(NodeWrittenEvent{std::move(image), node, true});
}

// The edges already leading from the edge's source to its target with its type, logged while capture is on.
void capture_parallel_edges(RecordingBackend& recording, EdgeIndex edge) {
  // capture_edge_endpoints_before_image makes the same test; making it here as well spares the two
  // lookups when capture is off.
  if (!recording.capture_on) return;
  const auto endpoints = storage_edge_endpoints(recording.wrapped, edge);
  const EdgeRecord* record = storage_edge_weight(recording.wrapped, edge);
  if (!endpoints || record == nullptr) return;
  capture_edge_endpoints_before_image(recording, endpoints->first, endpoints->second, record->connection_type);
}

// Gathers the whole event before the removal, because endpoints, ids, types and properties can no
// longer be read from the wrapped storage afterwards, and appends it only once the removal has
// returned a record. The parallel-edge image comes first in the log and still lists the edge being
// removed.
std::optional<EdgeRecord> recording_remove_edge(RecordingBackend& recording, EdgeIndex edge) {
  capture_parallel_edges(recording, edge);
  std::optional<EdgeRemovedEvent> details;
  const auto endpoints = storage_edge_endpoints(recording.wrapped, edge);
  const EdgeRecord* record = storage_edge_weight(recording.wrapped, edge);
  if (endpoints && record != nullptr) {
    const NodeRecord* source = storage_node_record(recording.wrapped, endpoints->first);
    const NodeRecord* target = storage_node_record(recording.wrapped, endpoints->second);
    auto source_id = storage_node_id(recording.wrapped, endpoints->first);
    auto target_id = storage_node_id(recording.wrapped, endpoints->second);
    // An event needs both ends complete. If a record or an id is missing, details stays empty and
    // the edge is still removed, with no removal event logged.
    if (source != nullptr && target != nullptr && source_id && target_id) {
      // An edge this statement already changed is removed as it was when the statement began.
      std::optional<EdgeBeforeImage> image = capture_build_edge_before_image(recording, edge);
      if (!image) image = capture_logged_edge_image(recording, edge);
      details = EdgeRemovedEvent{std::move(*source_id), std::move(*target_id), record->connection_type,
                                 source->node_type,     target->node_type,     std::move(image)};
    }
  }
  std::optional<EdgeRecord> removed = storage_remove_edge(recording.wrapped, edge);
  if (removed && details) {
    // The position must be read here, after the parallel-edge event and right before the append,
    // so that the entry points at the removal event itself.
    if (details->image) capture_map_set(recording, CaptureEntity::Edge, edge, recording.next_position());
    recording.append(std::move(*details));
  }
  return removed;
}

// Logs the parallel edges of the node's edges, then the node's own removal. Type, id and image are
// copied out first, since the record is only borrowed from the storage that is about to drop it.
std::optional<NodeRecord> recording_remove_node(RecordingBackend& recording, NodeIndex node) {
  if (recording.capture_on) {
    // A self-loop can turn up in both directions, and the set keeps it once: outgoing 3 and 8 with
    // incoming 5 and 8 give three captures, not four. The walks finish before any capture starts,
    // and all of it must precede the removal, which takes the edges along.
    hashing::FlatHashSet<EdgeIndex> edges;
    for (Direction direction : {Direction::Outgoing, Direction::Incoming}) {
      NodeEdges chain = storage_node_edges(recording.wrapped, node, direction);
      while (auto edge = chain.next()) edges.insert(edge->index);
    }
    for (EdgeIndex edge : edges) capture_parallel_edges(recording, edge);
  }
  const NodeRecord* record = storage_node_record(recording.wrapped, node);
  std::optional<Value> id = storage_node_id(recording.wrapped, node);
  const std::optional<InternedKey> node_type = record != nullptr ? std::optional(record->node_type) : std::nullopt;
  std::optional<NodeBeforeImage> image = capture_build_node_before_image(recording, node);
  // A node this statement already changed is removed as it was when the statement began.
  if (!image) image = capture_logged_node_image(recording, node);
  std::optional<NodeRecord> removed = storage_remove_node(recording.wrapped, node);
  // Nothing was removed, or the node's type or id could not be read: no event is appended and no
  // map entry is set.
  if (!removed || !node_type || !id) return removed;
  if (image) capture_map_set(recording, CaptureEntity::Node, node, recording.next_position());
  recording.append(NodeRemovedEvent{std::move(*id), *node_type, std::move(image)});
  return removed;
}

}  // namespace

// The recording test has to come first: taking the wrapped storage directly would change the edge
// without logging it.
std::optional<EdgeRecord> storage_remove_edge(GraphBackend& backend, EdgeIndex edge) {
  if (RecordingBackend* recording = backend.recording_for_write()) return recording_remove_edge(*recording, edge);
  if (ForkOverlay* fork = storage_fork_for_write(backend)) {
    std::optional<EdgeRecord> removed = forked_remove_edge(*fork, edge, true);
    // The fold-back test runs after the removal has been written to the overlay; the removed
    // record is already held by value, so it can be returned whatever the fold does.
    fold_fork_when_large(backend);
    return removed;
  }
  if (DiskGraph* disk = backend.disk_for_write()) return disk_graph_remove_edge(*disk, edge);
  return memory_graph_remove_edge(memory_graph_for_write_or_fault(backend), edge);
}

std::optional<NodeRecord> storage_remove_node(GraphBackend& backend, NodeIndex node) {
  if (RecordingBackend* recording = backend.recording_for_write()) return recording_remove_node(*recording, node);
  if (ForkOverlay* fork = storage_fork_for_write(backend)) {
    std::optional<NodeRecord> removed = forked_remove_node(*fork, node);
    fold_fork_when_large(backend);
    return removed;
  }
  if (DiskGraph* disk = backend.disk_for_write()) return disk_graph_remove_node(*disk, node);
  return memory_graph_remove_node(memory_graph_for_write_or_fault(backend), node);
}

void storage_set_node_title(GraphBackend& backend, NodeIndex node, Value title) {
  if (RecordingBackend* recording = backend.recording_for_write()) {
    // Must come before the forwarded call, or the image would show the new title.
    capture_node_written(*recording, node);
    return storage_set_node_title(recording->wrapped, node, std::move(title));
  }
  if (ForkOverlay* fork = storage_fork_for_write(backend)) return forked_set_node_title(*fork, node, std::move(title));
  if (DiskGraph* disk = backend.disk_for_write()) return disk_graph_set_node_title(*disk, node, std::move(title));
  memory_graph_set_node_title(memory_graph_for_write_or_fault(backend), node, std::move(title));
}

void storage_set_node_property(GraphBackend& backend, NodeIndex node, InternedKey key, Value value) {
  if (RecordingBackend* recording = backend.recording_for_write()) {
    capture_node_written(*recording, node);
    return storage_set_node_property(recording->wrapped, node, key, std::move(value));
  }
  if (ForkOverlay* fork = storage_fork_for_write(backend)) {
    return forked_set_node_property(*fork, node, key, std::move(value));
  }
  if (DiskGraph* disk = backend.disk_for_write()) return disk_graph_set_node_property(*disk, node, key, std::move(value));
  memory_graph_set_node_property(memory_graph_for_write_or_fault(backend), node, key, std::move(value));
}

std::optional<Value> storage_remove_node_property(GraphBackend& backend, NodeIndex node, InternedKey key) {
  if (RecordingBackend* recording = backend.recording_for_write()) {
    // The event is appended for any live node, whether or not it has a property under the key.
    capture_node_written(*recording, node);
    return storage_remove_node_property(recording->wrapped, node, key);
  }
  if (ForkOverlay* fork = storage_fork_for_write(backend)) return forked_remove_node_property(*fork, node, key);
  if (DiskGraph* disk = backend.disk_for_write()) return disk_graph_remove_node_property(*disk, node, key);
  return memory_graph_remove_node_property(memory_graph_for_write_or_fault(backend), node, key);
}

// The change itself happens later, through the returned pointer, where nothing here can observe
// it. Each branch therefore does its logging and marking before handing the record out, even if
// the caller ends up changing nothing.
NodeRecord* storage_node_record_mut(GraphBackend& backend, NodeIndex node) {
  if (RecordingBackend* recording = backend.recording_for_write()) {
    capture_node_written(*recording, node);
    return storage_node_record_mut(recording->wrapped, node);
  }
  if (ForkOverlay* fork = storage_fork_for_write(backend)) {
    // The before-image has to be recorded while the overlay still shows the old node, so this
    // precedes making the record changeable.
    push_forked_node_before_image_change_record(*fork, node);
    return forked_node_make_mut(*fork, node);
  }
  if (DiskGraph* disk = backend.disk_for_write()) {
    // The caller may change anything of the record, its type included.
    disk->index_freshness.mark_all();
    return disk->node_mut(node);
  }
  return memory_graph_node_record_mut(memory_graph_for_write_or_fault(backend), node);
}

EdgeRecord* storage_edge_weight_mut(GraphBackend& backend, EdgeIndex edge) {
  if (RecordingBackend* recording = backend.recording_for_write()) {
    // An edge that is not live logs nothing; the call is still forwarded and gives null.
    if (storage_edge_weight(recording->wrapped, edge) != nullptr) {
      capture_parallel_edges(*recording, edge);
      std::optional<EdgeBeforeImage> image = capture_build_edge_before_image(*recording, edge);
      // capture_parallel_edges may already have appended an event. If that one took position 4,
      // the written event goes to 5, and 5 is what the map must hold for capture_logged_edge_image
      // to find the image.
      if (image) capture_map_set(*recording, CaptureEntity::Edge, edge, recording->next_position());
      recording->append(EdgeWrittenEvent{std::move(image), edge, true});
    }
    return storage_edge_weight_mut(recording->wrapped, edge);
  }
  if (ForkOverlay* fork = storage_fork_for_write(backend)) return forked_edge_weight_mut(*fork, edge);
  if (DiskGraph* disk = backend.disk_for_write()) return disk->edge_mut(edge);
  return memory_graph_edge_weight_mut(memory_graph_for_write_or_fault(backend), edge);
}

namespace {

// Picks the map with the same precedence as the writes above: a fork's own map comes before that
// of a disk graph.
ColumnStoreMap& column_stores_for_write(GraphBackend& backend) {
  if (ForkOverlay* fork = storage_fork_for_write(backend)) return fork->column_stores;
  if (DiskGraph* disk = backend.disk_for_write()) return disk->column_stores;
  return memory_graph_for_write_or_fault(backend).column_stores;
}

// A writer that takes a type's column store may change any of its cells.
void mark_column_store_written(GraphBackend& backend, InternedKey node_type) {
  // Only a disk graph keeps this freshness mark, so other backends return before write access is
  // asked for.
  if (backend.disk() == nullptr) return;
  if (DiskGraph* disk = backend.disk_for_write()) disk->index_freshness.mark_type(node_type.value);
}

}  // namespace

// Marks the type before looking it up, because changes made through the returned pointer are not
// seen here. The mark is made even when the type has no store.
std::shared_ptr<column_store::ColumnStore>* storage_column_store_mut(GraphBackend& backend, InternedKey node_type) {
  mark_column_store_written(backend, node_type);
  return storage_column_store_to_move(backend, node_type);
}

std::shared_ptr<column_store::ColumnStore>* storage_column_store_to_move(GraphBackend& backend, InternedKey node_type) {
  ColumnStoreMap& stores = column_stores_for_write(backend);
  const auto found = stores.find(node_type);
  // Points at the map's own entry, so assigning through it replaces the registered store. The
  // pointer is dead once the entry is erased.
  return found == stores.end() ? nullptr : &found->second;
}

void storage_register_column_store(GraphBackend& backend, InternedKey node_type,
                                   std::shared_ptr<column_store::ColumnStore> store) {
  mark_column_store_written(backend, node_type);
  // Replacing drops only the map's share of the old store; other holders of the shared pointer
  // keep it alive.
  column_stores_for_write(backend).insert_or_assign(node_type, std::move(store));
}

std::shared_ptr<column_store::ColumnStore> storage_remove_column_store(GraphBackend& backend, InternedKey node_type) {
  mark_column_store_written(backend, node_type);
  ColumnStoreMap& stores = column_stores_for_write(backend);
  const auto found = stores.find(node_type);
  if (found == stores.end()) return nullptr;
  // The map's share is moved out before the erase destroys the entry, and so passes to the caller.
  std::shared_ptr<column_store::ColumnStore> removed = std::move(found->second);
  stores.erase(found);
  return removed;
}

}  // namespace tessel::graph::storage
