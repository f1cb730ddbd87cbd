#include "graph/storage/type_id_rows.hpp"

#include "graph/storage/backend.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/disk_graph.hpp"

namespace tessel::graph::storage {

std::optional<TypeIdRows> TypeIdRows::of(const GraphBackend& backend, InternedKey type) {
  const DiskGraph* disk = backend.disk();
  // A disk graph whose slots do not name their rows reads every id from a record made for it.
  if (backend.memory_graph() == nullptr && (disk == nullptr || !disk->node_rows_from_slots)) return std::nullopt;
  const ColumnStoreMap& stores = storage_column_stores(backend);
  const auto store = stores.find(type);
  if (store == stores.end() || store->second == nullptr) return std::nullopt;
  return TypeIdRows(backend, *store->second, type, disk);
}

std::optional<std::uint32_t> TypeIdRows::disk_row(NodeIndex node) const noexcept {
  if (!disk_->node_live(node)) return std::nullopt;
  // A record made since the open (by a read or a write) decides; one not made would be made from the slot.
  if (const NodeRecord* record = disk_->nodes.built(node)) return record_row(record);
  const disk::NodeSlot slot = disk_->topology.node_slot(node);
  if (slot.node_type != type_.value) return std::nullopt;
  return slot.row;
}

}  // namespace tessel::graph::storage
