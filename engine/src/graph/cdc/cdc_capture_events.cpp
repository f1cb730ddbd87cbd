/*
 * Turns the records captured during one statement into change events and hands them to the log. A
 * first pass walks the records in order into a list of optional slots: writes and changes to the
 * same element merge into one slot at its latest touch, while removals keep their own slots. A
 * second pass builds the events, taking the state before from captured images and the state after
 * from the graph as it stands now. It therefore has to run when the statement's writes are done
 * and before any later write.
 */
#include "graph/cdc/cdc_capture_events.hpp"

#include "hashing/flat_hash.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "error/internal_fault.hpp"
#include "graph/cdc/cdc_switch.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::cdc {

using datatypes::Value;
using storage::CaptureEntity;
using storage::InternedKey;

namespace {

// An element the statement touched: merged over all its records, with the image of its first capture.
struct Touched {
  CaptureEntity entity = CaptureEntity::Node;
  std::uint32_t index = 0;
  // Holds only if no merged record reports the element as new. It decides between update and
  // create, and a before-image is used only when it is true.
  bool existed = false;
  std::optional<storage::NodeBeforeImage> node_image;
  std::optional<storage::EdgeBeforeImage> edge_image;
};

using Pending = std::variant<Touched, const storage::NodeRemovedEvent*, const storage::EdgeRemovedEvent*>;

// Nodes and edges are numbered separately, so node 3 and edge 3 must stay distinct keys.
struct TouchKey {
  CaptureEntity entity;
  std::uint32_t index;
  friend bool operator==(TouchKey, TouchKey) = default;
  template <typename H>
  friend H AbslHashValue(H h, TouchKey key) {
    return H::combine(std::move(h), static_cast<std::uint8_t>(key.entity), key.index);
  }
};

// Every stored key was interned when it was written.
std::string type_name(const dir_graph::DirGraph& graph, InternedKey key) {
  if (auto name = graph_interner(graph).try_resolve(key)) return std::string(*name);
  // An event without its type would be useless to readers, so an unknown type key raises a fault
  // here, whereas an unknown property key is merely skipped in `named`.
  error::raise_internal_fault("InternedKey " + std::to_string(key.value) + " not found in StringInterner (" +
                              std::to_string(graph_interner(graph).size()) + " entries)");
}

// Keys the interner does not know are left out.
CdcProperties named(const dir_graph::DirGraph& graph, std::span<const std::pair<InternedKey, Value>> entries) {
  CdcProperties out;
  out.reserve(entries.size());
  for (const auto& [key, value] : entries)
    if (auto name = graph_interner(graph).try_resolve(key)) out.emplace_back(std::string(*name), value);
  return out;
}

// Label names captured with the image win; the caller's list stands in only when the image carries
// none.
CdcNodeImage captured_node_image(const dir_graph::DirGraph& graph, const storage::NodeBeforeImage& image,
                                 std::vector<std::string> labels_otherwise) {
  return CdcNodeImage{image.label_names ? *image.label_names : std::move(labels_otherwise),
                      named(graph, image.properties), image.title};
}

// Adds a touch at the end of `entries`, folding in the earlier touch of the same element. With
// slots [A, B] and A touched again, the result is [empty, B, A] and `at` maps A to 2.
void merge_touch(std::vector<std::optional<Pending>>& entries, hashing::FlatHashMap<TouchKey, std::size_t>& at,
                 Touched touch) {
  const TouchKey key{touch.entity, touch.index};
  if (const auto found = at.find(key); found != at.end()) {
    // `at` refers only to the latest slot of a touch, never to a removal or an emptied slot, so
    // both the dereference and the `std::get` hold.
    Touched earlier = std::get<Touched>(std::move(*entries[found->second]));
    // The slot is emptied, not erased, because erasing would shift the positions that `at` holds
    // for other elements.
    entries[found->second].reset();
    // The oldest image wins: if a property goes 1, 2, 3 over two records, the first image says 1
    // and the second 2, and the event must report 1.
    if (!earlier.node_image) earlier.node_image = std::move(touch.node_image);
    if (!earlier.edge_image) earlier.edge_image = std::move(touch.edge_image);
    // Created then updated gives false && true, still a create. Updated, removed and written anew
    // at the same index gives true && false, also a create, so the old element's image is not
    // shown as its past.
    earlier.existed = earlier.existed && touch.existed;
    touch = std::move(earlier);
  }
  // The size is read before the append, so it is the index the touch is about to get.
  at.insert_or_assign(key, entries.size());
  entries.emplace_back(std::move(touch));
}

std::optional<CdcEvent> touched_node_event(const dir_graph::DirGraph& graph, Touched& touch) {
  const auto& backend = graph_backend(graph);
  const auto view = storage::storage_node_view(backend, touch.index);
  // The node may have been removed later in the statement; then there is no state after to report,
  // and its removal record has a slot of its own.
  if (!view) return std::nullopt;
  CdcNodeChange change;
  change.node_type = type_name(graph, view->record->node_type);
  change.node_id = storage::node_view_id(*view).into_owned().value_or(Value::null());
  std::vector<std::string> labels = secondary_label_names(graph, touch.index);
  // The labels are passed by copy here because the next statement moves them into the after-image.
  if (touch.existed && touch.node_image) change.before = captured_node_image(graph, *touch.node_image, labels);
  change.after = CdcNodeImage{std::move(labels), storage::node_properties_named(*view, graph_interner(graph)),
                              storage::node_view_title(*view).into_owned().value_or(Value::null())};
  return CdcEvent{std::move(change), touch.existed ? CdcOperation::Update : CdcOperation::Create};
}

std::optional<CdcEvent> touched_edge_event(const dir_graph::DirGraph& graph, const Touched& touch) {
  const auto& backend = graph_backend(graph);
  const storage::EdgeRecord* record = storage::storage_edge_weight(backend, touch.index);
  const auto ends = storage::storage_edge_endpoints(backend, touch.index);
  // An edge that is gone, or whose ends cannot be resolved to a type and id just below, yields no
  // event.
  if (record == nullptr || !ends) return std::nullopt;
  auto source = storage::node_type_and_id(backend, ends->first, graph_interner(graph));
  auto target = storage::node_type_and_id(backend, ends->second, graph_interner(graph));
  if (!source || !target) return std::nullopt;
  CdcRelationshipChange change;
  change.relationship_type = type_name(graph, record->connection_type);
  change.src_type = std::move(source->first);
  change.src_id = std::move(source->second);
  change.tgt_type = std::move(target->first);
  change.tgt_id = std::move(target->second);
  if (touch.existed && touch.edge_image) change.before = CdcRelationshipImage{named(graph, touch.edge_image->properties)};
  change.after = CdcRelationshipImage{named(graph, record->properties)};
  return CdcEvent{std::move(change), touch.existed ? CdcOperation::Update : CdcOperation::Create};
}

// Works from the removal record alone, since the node can no longer be looked up in the graph;
// only key names are resolved there.
CdcEvent removed_node_event(const dir_graph::DirGraph& graph, const storage::NodeRemovedEvent& removed) {
  CdcNodeChange change;
  change.node_type = type_name(graph, removed.node_type);
  change.node_id = removed.id;
  // Without captured label names the before-image gets an empty label list, as no current labels
  // are left to fall back on.
  if (removed.image) change.before = captured_node_image(graph, *removed.image, {});
  return CdcEvent{std::move(change), CdcOperation::Delete};
}

CdcEvent removed_edge_event(const dir_graph::DirGraph& graph, const storage::EdgeRemovedEvent& removed) {
  CdcRelationshipChange change;
  change.relationship_type = type_name(graph, removed.connection_type);
  // The end nodes may have been removed by the same statement, so their types and ids come from
  // the record too.
  change.src_type = type_name(graph, removed.source_type);
  change.tgt_type = type_name(graph, removed.target_type);
  change.src_id = removed.source_id;
  change.tgt_id = removed.target_id;
  if (removed.image) change.before = CdcRelationshipImage{named(graph, removed.image->properties)};
  return CdcEvent{std::move(change), CdcOperation::Delete};
}

}  // namespace

std::vector<CdcEvent> cdc_events_from_capture(const dir_graph::DirGraph& graph,
                                              const std::vector<storage::CaptureEvent>& records) {
  std::vector<CdcEvent> events;
  if (records.empty() || dir_graph::graph_cdc_log(graph) == nullptr) return events;
  std::vector<std::optional<Pending>> entries;
  hashing::FlatHashMap<TouchKey, std::size_t> at;
  for (const storage::CaptureEvent& record : records) {
    if (const auto* written = std::get_if<storage::NodeWrittenEvent>(&record)) {
      merge_touch(entries, at, Touched{CaptureEntity::Node, written->node, written->updated, written->image, {}});
    } else if (const auto* edge = std::get_if<storage::EdgeWrittenEvent>(&record)) {
      merge_touch(entries, at, Touched{CaptureEntity::Edge, edge->edge, edge->updated, {}, edge->image});
    } else if (const auto* changed = std::get_if<storage::NodeChangedEvent>(&record)) {
      // A change record implies the node was there already; merging still keeps a node created
      // earlier in the statement a create.
      merge_touch(entries, at, Touched{CaptureEntity::Node, changed->node, true, changed->image, {}});
    } else if (const auto* node_removed = std::get_if<storage::NodeRemovedEvent>(&record)) {
      // Only a pointer is kept, so `records` must stay alive and unmoved until the second pass
      // ends. Removals do not enter `at`: update, removal and rewrite of index 7 leave [empty,
      // removal, touch], which reads as a delete followed by a create.
      entries.emplace_back(node_removed);
    } else if (const auto* edge_removed = std::get_if<storage::EdgeRemovedEvent>(&record)) {
      entries.emplace_back(edge_removed);
    }
  }
  events.reserve(entries.size());
  for (std::optional<Pending>& entry : entries) {
    if (!entry) continue;
    std::optional<CdcEvent> event;
    if (auto* touch = std::get_if<Touched>(&*entry)) {
      event = touch->entity == CaptureEntity::Node ? touched_node_event(graph, *touch) : touched_edge_event(graph, *touch);
    } else if (auto* node = std::get_if<const storage::NodeRemovedEvent*>(&*entry)) {
      event = removed_node_event(graph, **node);
    } else {
      event = removed_edge_event(graph, *std::get<const storage::EdgeRemovedEvent*>(*entry));
    }
    if (event) events.push_back(std::move(*event));
  }
  return events;
}

std::vector<storage::CaptureEvent> cdc_publish_statement(dir_graph::DirGraph& graph) {
  std::vector<storage::CaptureEvent> records;
  // Write access to the backend is requested only when there is a recording to drain. Otherwise
  // `records` stays empty and an empty batch is published.
  if (graph_backend(graph).recording() != nullptr) {
    storage::RecordingBackend& recording = *graph_backend_for_write(graph).recording_for_write();
    recording.capture_map.clear();
    recording.pending_node_image.reset();
    records = std::exchange(recording.capture_log, {});
  }
  // The records were moved out of the backend first, so they stay valid while events are built
  // from them and can then be returned to the caller.
  cdc_publish_events(graph, cdc_events_from_capture(graph, records));
  return records;
}

}  // namespace tessel::graph::cdc
