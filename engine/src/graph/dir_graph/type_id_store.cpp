#include "graph/dir_graph/type_id_store.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/disk_graph.hpp"

namespace tessel::graph::dir_graph {

std::optional<TypeIdRows> TypeIdRows::of(const DirGraph& graph, std::string_view type) {
  const storage::DiskGraph* disk = graph_backend(graph).disk();
  // A disk graph whose slots do not name their rows reads every id from a record made for it.
  if (graph_backend(graph).memory_graph() == nullptr && (disk == nullptr || !disk->node_rows_from_slots)) return std::nullopt;
  const storage::ColumnStoreMap& stores = storage::storage_column_stores(graph_backend(graph));
  const InternedKey key = InternedKey::from_name(type);
  const auto store = stores.find(key);
  if (store == stores.end() || store->second == nullptr) return std::nullopt;
  return TypeIdRows(graph_backend(graph), *store->second, key);
}

std::optional<std::uint32_t> TypeIdRows::disk_row(NodeIndex node) const noexcept {
  if (!disk_->node_live(node)) return std::nullopt;
  // A record made since the open (by a read or a write) decides; one not made would be made from the slot.
  if (const storage::NodeRecord* record = disk_->nodes.built(node)) return record_row(record);
  const storage::disk::NodeSlot slot = disk_->topology.node_slot(node);
  if (slot.node_type != type_.value) return std::nullopt;
  return slot.row;
}

}  // namespace tessel::graph::dir_graph
