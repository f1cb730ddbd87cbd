/*
 * Deletes a set of nodes in a sequence whose order matters. Relationships go first; then types and
 * ids are gathered while the nodes can still be read, and the nodes leave the storage. After that,
 * positions in the type lists are looked up and, when a change-record list exists, the rollback
 * records are written from the lists as they stood. The type lists, value indexes, time series and
 * secondary labels are edited last, so a step that needs a node's former place belongs before
 * those edits.
 */
#include "graph/dir_graph/node_deletion.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/embedding_upkeep.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_deletion_records.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/capture_node_image.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using Deleted = hashing::FlatHashSet<NodeIndex>;
using TypeSet = std::set<std::string, std::less<>>;

// Past this list length a type losing more than one node in 32 is filtered in one pass instead of having
// each position located.
constexpr std::size_t kLocateLimit = 1024;

// The node's relationships on the storage, outgoing first and then incoming (a self-loop appears twice).
std::vector<storage::EdgeReference> incident_edges(const storage::GraphBackend& backend, NodeIndex node) {
  // Collected into a vector rather than handed out as a live chain, so that a caller can remove
  // edges while walking the result.
  std::vector<storage::EdgeReference> edges;
  for (storage::Direction direction : {storage::Direction::Outgoing, storage::Direction::Incoming}) {
    storage::NodeEdges chain = storage::storage_node_edges(backend, node, direction);
    while (auto edge = chain.next()) edges.push_back(*edge);
  }
  return edges;
}

// Survivors keep their relative order, which the journalled positions depend on when a rollback
// puts nodes back.
void keep_others(NodeList& nodes, const Deleted& deleted) {
  std::erase_if(nodes, [&](NodeIndex node) { return deleted.contains(node); });
}

std::uint64_t detach(DirGraph& graph, const Deleted& deleted) {
  // Holds the edges already removed. An edge between two deleted nodes is met from both ends and a
  // self-loop twice at one node, yet each is removed and counted once.
  hashing::FlatHashSet<storage::EdgeIndex> removed;
  for (NodeIndex node : deleted) {
    for (const storage::EdgeReference& edge : incident_edges(graph_backend(graph), node)) {
      if (!removed.insert(edge.index).second) continue;
      graph_remove_edge(graph, edge.index);
    }
  }
  // A deletion that touched no relationship leaves the edge caches and the connection types as
  // they are.
  if (!removed.empty()) {
    invalidate_edge_caches(graph);
    DirGraphBuilder::store_tables(graph).connection_types.clear();
  }
  return removed.size();
}

void remove_from_storage(DirGraph& graph, const Deleted& deleted) {
  const bool capture = storage::storage_keeps_before_images(graph_backend(graph));
  for (NodeIndex node : deleted) {
    std::optional<std::vector<std::string>> labels;
    // Read before the node is removed and before its label lists are filtered, then handed to the
    // capture after the removal. A node without secondary labels still gives a present, empty
    // list, so it is captured too.
    if (capture) labels = secondary_label_names(graph, node);
    if (DirGraphBuilder::ontology_state(graph).ontology_deferred_checks) {
      for (const storage::EdgeReference& edge : incident_edges(graph_backend(graph), node)) {
        DirGraphBuilder::ontology_state(graph).ontology_changes.removed_relationships.push_back(
            {edge.connection_type, edge.source, edge.target});
      }
    }
    storage::storage_remove_node(graph_backend_for_write(graph), node);
    if (labels) storage::capture_node_properties(graph_backend_for_write(graph), node, std::move(*labels));
  }
}

// Step 8 for one type's layered index: every entry keeps only the nodes that stay.
template <typename Map>
void filter_layer(Map* layer, const Deleted& deleted) {
  if (layer == nullptr) return;
  for (auto& [key, slot] : *layer) {
    // A list that becomes empty stays under its key here; the range indexes drop such entries in a
    // separate step.
    if (slot) keep_others(*slot, deleted);
  }
}

}  // namespace

std::pair<std::uint64_t, std::uint64_t> delete_with_index_upkeep(DirGraph& graph, const Deleted& nodes) {
  if (nodes.empty()) return {0, 0};
  const std::uint64_t relationships = detach(graph, nodes);

  std::map<std::string, std::vector<std::pair<Value, NodeIndex>>, std::less<>> nodes_by_type;
  TypeSet affected;
  for (NodeIndex node : nodes) {
    const auto view = storage::storage_node_view(graph_backend(graph), node);
    // An index naming no node joins no type group, which later makes the grouped count fall short
    // of the given count.
    if (!view) continue;
    std::string type(graph_interner(graph).resolve(view->record->node_type));
    // A record may hold no id of its own because the id lives in its column row; it is then read
    // from there, with null as the fallback. This must happen before the storage removal.
    Value id = view->record->id().is_null() && view->record->column_row() != nullptr
                   ? std::move(storage::node_view_id(*view)).into_owned().value_or(Value::null())
                   : view->record->id();
    nodes_by_type[type].emplace_back(std::move(id), node);
    affected.insert(std::move(type));
  }

  // Types whose loaded id index has as many entries as the type list has nodes. The sizes are
  // compared before either is edited: a list of 10 nodes with an index of 9 entries does not
  // qualify, and that index is dropped instead of edited.
  TypeSet id_index_in_step;
  for (const std::string& type : affected) {
    const auto list = storage::disk::type_indices_get(graph_type_indices(graph), type);
    const auto loaded = DirGraphBuilder::indexes(graph).id_indices.loaded_size(type);
    if (list && loaded && *loaded == storage::disk::type_indices_view_len(*list)) id_index_in_step.insert(type);
  }

  {
    const std::vector<NodeIndex> listed(nodes.begin(), nodes.end());
    forget_node_embeddings(graph, listed);
  }
  remove_from_storage(graph, nodes);

  LocatedPositions located;
  std::size_t grouped = 0;
  for (const auto& [type, members] : nodes_by_type) grouped += members.size();
  // Positions are located only when every given index named a node. Otherwise the map stays empty
  // and each affected type's list is filtered in one pass.
  if (grouped == nodes.size()) {
    for (const auto& [type, members] : nodes_by_type) {
      const auto list = storage::disk::type_indices_get(graph_type_indices(graph), type);
      const std::size_t length = list ? storage::disk::type_indices_view_len(*list) : 0;
      // With a list of 6400 nodes, 200 deletions give 32 * 200 = 6400, which is not above the
      // length, so they are located; 201 give 6432 and the type is left to the filter. Lists of up
      // to 1024 nodes skip this test.
      if (length > kLocateLimit && 32 * members.size() > length) continue;
      std::vector<NodeIndex> indices;
      indices.reserve(members.size());
      for (const auto& [id, node] : members) indices.push_back(node);
      // The positions found here serve twice: the rollback records are built from them, and the
      // range removal below uses them. A type without a result is filtered.
      if (auto positions = storage::disk::type_indices_remove_ids(graph_type_indices_for_write(graph), type, indices)) {
        located.emplace(type, std::move(*positions));
      }
    }
  }

  // Null when nothing is being journalled. The same pointer later decides whether the id index may
  // be edited and whether a series is erased or moved into a record.
  storage::ChangeRecordList* list = storage::storage_change_records_mut(graph_backend_for_write(graph));
  if (list != nullptr) push_deletion_rollback_records(graph, nodes, affected, located, *list);

  for (const std::string& type : affected) {
    if (const auto positions = located.find(type); positions != located.end()) {
      storage::disk::type_indices_remove_ranges(graph_type_indices_for_write(graph), type, positions->second);
    } else if (storage::disk::type_indices_contains(graph_type_indices_for_write(graph), type)) {
      keep_others(storage::disk::type_indices_entry_mut(graph_type_indices_for_write(graph), type), nodes);
    }

    // The id index is edited only when it is known to be complete and no rollback may bring the nodes back;
    // otherwise it is dropped and rebuilt on its next use (rollback does not journal id entries).
    const auto members = nodes_by_type.find(type);
    if (members != nodes_by_type.end() && id_index_in_step.contains(type) && list == nullptr) {
      // The dereference relies on the type being in the in-step set, which admits only types whose
      // id index was loaded. The edit is made on a copy that then replaces the installed index.
      IdIndex edited = *DirGraphBuilder::indexes(graph).id_indices.get(type);
      for (const auto& [id, node] : members->second) edited.erase_if_entered_for(id, node);
      DirGraphBuilder::indexes(graph).id_indices.install(type, std::move(edited));
    } else {
      DirGraphBuilder::indexes(graph).id_indices.invalidate_type(type);
    }

    // Only indexes keyed on an affected type are filtered; an index with no flat layer is passed
    // over by the helper.
    for (auto& [key, index] : DirGraphBuilder::indexes(graph).property_indices) {
      if (key.node_type == type) filter_layer(index.flat_layer_mut(), nodes);
    }
    for (auto& [key, index] : DirGraphBuilder::indexes(graph).composite_indices) {
      if (key.node_type == type) filter_layer(index.flat_layer_mut(), nodes);
    }
    for (auto& [key, index] : DirGraphBuilder::indexes(graph).range_indices) {
      if (key.node_type != type) continue;
      RangeLayer* layer = index.flat_layer_mut();
      filter_layer(layer, nodes);
      // Unlike the equality and composite layers, a range layer also loses its entries with a
      // missing or empty list.
      if (layer != nullptr) std::erase_if(*layer, [](const auto& entry) { return !entry.second || entry.second->empty(); });
    }
    for (auto& [key, unique] : DirGraphBuilder::indexes(graph).unique_indices) {
      // Each unique key maps to a single node, so the whole entry goes with its owner.
      if (key.node_type == type) hashing::erase_if(unique, [&](const auto& entry) { return nodes.contains(entry.second); });
    }
  }

  GraphStore& store = DirGraphBuilder::store(graph);
  // A deleted node's series leaves with it; a statement that is rolled back gets it back from the journal.
  if (!store.timeseries.empty()) {
    for (NodeIndex node : nodes) {
      const auto entry = store.timeseries.find(node);
      if (entry == store.timeseries.end()) continue;
      if (list == nullptr) {
        store.timeseries.erase(entry);
        continue;
      }
      // The record's holder and room are allocated before the series leaves the map, so that the series
      // is never dropped with its record refused memory.
      auto series = std::make_shared<storage::NodeTimeseries>();
      list->records.make_room();
      *series = std::move(entry->second);
      store.timeseries.erase(entry);
      list->records.push_back(storage::NodeTimeseriesRemoved{node, std::move(series)});
    }
  }

  if (store.has_secondary_labels) {
    for (auto it = store.secondary_labels.begin(); it != store.secondary_labels.end();) {
      keep_others(it->second, nodes);
      if (it->second.empty()) {
        // The post-increment moves the iterator on before the erase invalidates the old position.
        store.secondary_labels.erase(it++);
      } else {
        ++it;
      }
    }
  }
  // Once no label has members left, the cleared flag lets later deletions skip the label pass.
  if (store.secondary_labels.empty()) store.has_secondary_labels = false;
  return {nodes.size(), relationships};
}

}  // namespace tessel::graph::dir_graph
