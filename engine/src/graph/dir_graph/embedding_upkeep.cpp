/*
 * Removes what the embedding stores and text indexes hold for entities about to be deleted, and
 * rewrites relationship numbers after the storage has changed them. Both removals find the
 * entity's type through the storage and the interner, so they must run while the entity is still
 * there. The stores are ordered by type first, so those of one type form a single run that the two
 * helpers walk. The store record is made private only when a removal has found a vector or
 * renumbering has found relationship stores.
 */
#include "graph/dir_graph/embedding_upkeep.hpp"

#include "graph/algorithms/text_index/text_index.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/ontology_state.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {
namespace {

using embeddings::StoreMap;

// Whether some store of the type holds a vector for the id; answered without copying a shared map.
bool any_store_holds(const StoreMap& stores, std::string_view type, std::uint64_t id) {
  // The empty second part sorts before any other, so the search lands on the first store of the
  // type, and the walk ends at the first key of another type.
  for (auto it = stores.lower_bound(std::pair<std::string_view, std::string_view>(type, {}));
       it != stores.end() && it->first.first == type; ++it) {
    if (it->second.slot_of(id)) return true;
  }
  return false;
}

void remove_from_stores(StoreMap& stores, std::string_view type, std::uint64_t id) {
  for (auto it = stores.lower_bound(std::pair<std::string_view, std::string_view>(type, {}));
       it != stores.end() && it->first.first == type; ++it) {
    (void)it->second.remove_embedding(id);
  }
}

}  // namespace

void forget_node_embeddings(DirGraph& graph, std::span<const NodeIndex> nodes) {
  if (DirGraphBuilder::embeddings(graph).text_indexes &&
      !DirGraphBuilder::embeddings(graph).text_indexes->nodes.empty()) {
    for (NodeIndex node : nodes) {
      const auto view = storage::storage_node_view(graph_backend(graph), node);
      if (!view) continue;
      const std::string_view type = graph_interner(graph).resolve(view->record->node_type);
      algorithms::text_index::note_node_removed(DirGraphBuilder::embeddings(graph).text_indexes.get(), type);
      algorithms::text_index::forget_document(DirGraphBuilder::embeddings(graph).text_indexes, false, type, node);
    }
  }
  if (!DirGraphBuilder::embeddings(graph).stores || DirGraphBuilder::embeddings(graph).stores->nodes.empty()) return;
  for (NodeIndex node : nodes) {
    const auto view = storage::storage_node_view(graph_backend(graph), node);
    // A slot that holds no node gives no type to look under, so it is skipped.
    if (!view) continue;
    const std::string_view type = graph_interner(graph).resolve(view->record->node_type);
    // Checked before `make_private`, so that deleting nodes without vectors does not make the
    // record private for nothing.
    if (!any_store_holds(DirGraphBuilder::embeddings(graph).stores->nodes, type, node)) continue;
    remove_from_stores(make_private(DirGraphBuilder::embeddings(graph).stores).nodes, type, node);
  }
}

void forget_relationship_embedding(DirGraph& graph, storage::EdgeIndex edge) {
  const bool text_indexed = DirGraphBuilder::embeddings(graph).text_indexes &&
                            !DirGraphBuilder::embeddings(graph).text_indexes->relationships.empty();
  const bool stored =
      DirGraphBuilder::embeddings(graph).stores && !DirGraphBuilder::embeddings(graph).stores->relationships.empty();
  // Both flags are settled before the edge is read, so a graph with no relationship vectors or
  // documents does no storage lookup here.
  if (!text_indexed && !stored) return;
  const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), edge);
  if (record == nullptr) return;
  const std::string_view type = graph_interner(graph).resolve(record->connection_type);
  if (text_indexed) {
    algorithms::text_index::note_relationship_changed(DirGraphBuilder::embeddings(graph).text_indexes.get(), type);
    algorithms::text_index::forget_document(DirGraphBuilder::embeddings(graph).text_indexes, true, type, edge);
  }
  if (!stored) return;
  if (!any_store_holds(DirGraphBuilder::embeddings(graph).stores->relationships, type, edge)) return;
  remove_from_stores(make_private(DirGraphBuilder::embeddings(graph).stores).relationships, type, edge);
}

std::expected<void, std::string> renumber_relationships(DirGraph& graph, std::span<const std::uint32_t> new_slot) {
  constexpr std::uint32_t kDropped = 0xFFFFFFFFu;
  const auto renumber = [&](std::uint64_t edge) -> std::optional<std::uint64_t> {
    // A number past the end of the table counts as dropped too, so the table is not read outside
    // its bounds.
    if (edge >= new_slot.size() || new_slot[edge] == kDropped) return std::nullopt;
    return new_slot[edge];
  };
  OntologyChanges& pending = DirGraphBuilder::ontology_state(graph).ontology_changes;
  // Dropped edges must leave the list first, because the next loop indexes the table unchecked.
  // With a table of {0, dropped, 1}, the pending edges 0, 1, 2 shrink to 0, 2 and then become 0,
  // 1.
  std::erase_if(pending.added_relationships, [&](std::uint32_t edge) { return !renumber(edge); });
  for (std::uint32_t& edge : pending.added_relationships) edge = new_slot[edge];
  auto& stores = DirGraphBuilder::embeddings(graph).stores;
  if (!stores || stores->relationships.empty()) return {};
  for (auto& [key, store] : make_private(stores).relationships) {
    if (auto renumbered = store.renumber_ids(renumber); !renumbered) return renumbered;
  }
  return {};
}

}  // namespace tessel::graph::dir_graph
