#include "graph/storage/dead_rows.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "graph/storage/backend.hpp"
#include "graph/storage/column_store/column_store_rebuild.hpp"
#include "graph/storage/disk_graph.hpp"
#include "hashing/flat_hash.hpp"

namespace tessel::graph::storage {
namespace {

// The live nodes of a type in node order and the row each holds now.
struct DeadRowsOfType {
  std::vector<std::uint32_t> nodes;
  std::vector<std::uint32_t> rows;
  bool all_in_rows = true;
};

// The row of a live node: its record's when one is made (a write may have moved it), else its slot's;
// none when the node keeps its data outside the rows.
std::optional<std::uint32_t> live_node_row(const DiskGraph& disk, std::uint32_t node) {
  if (const NodeRecord* record = disk.nodes.built(node)) {
    const ColumnRow* row = record->column_row();
    return row == nullptr ? std::nullopt : std::optional<std::uint32_t>(row->row);
  }
  if (!disk.node_rows_from_slots) return std::nullopt;
  return disk.topology.node_slot(node).row;
}

}  // namespace

bool storage_drop_dead_rows(GraphBackend& backend, const StringInterner& interner) {
  const DiskGraph* reading = backend.disk();
  if (reading == nullptr) return false;
  // Every live node in a row holds one row of its own type's store, so no store holds more rows than its
  // type has live nodes while the rows add up to the live nodes. (Where a node keeps its data outside the
  // rows the sum can hide a dead row, but the save then rebuilds every store from the live nodes anyway.)
  std::uint64_t rows = 0;
  for (const auto& [type, store] : reading->column_stores) rows += store->total_rows();
  if (rows == reading->topology.node_count) return false;
  const std::uint64_t slots = reading->topology.node_slot_count();
  hashing::FlatHashMap<std::uint64_t, std::uint64_t> live;
  for (std::uint64_t node = 0; node < slots; ++node) {
    if (const auto type = reading->node_type(static_cast<std::uint32_t>(node))) ++live[type->value];
  }
  hashing::FlatHashMap<std::uint64_t, DeadRowsOfType> shrinking;
  for (const auto& [type, store] : reading->column_stores) {
    const auto found = live.find(type.value);
    const std::uint64_t count = found == live.end() ? 0 : found->second;
    if (count < store->total_rows()) shrinking.try_emplace(type.value);
  }
  if (shrinking.empty()) return false;
  for (std::uint64_t node = 0; node < slots; ++node) {
    const auto index = static_cast<std::uint32_t>(node);
    const auto type = reading->node_type(index);
    if (!type) continue;
    const auto found = shrinking.find(type->value);
    if (found == shrinking.end()) continue;
    DeadRowsOfType& type_rows = found->second;
    const auto row = live_node_row(*reading, index);
    if (!row) {
      type_rows.all_in_rows = false;
      continue;
    }
    type_rows.nodes.push_back(index);
    type_rows.rows.push_back(*row);
  }

  DiskGraph* disk = backend.disk_for_write();
  for (auto& [type, type_rows] : shrinking) {
    if (!type_rows.all_in_rows) continue;
    const auto held = disk->column_stores.find(InternedKey{type});
    auto store = std::make_shared<column_store::ColumnStore>(
        column_store::column_store_copy_rows(*held->second, type_rows.rows, interner));
    for (std::uint32_t row = 0; row < type_rows.nodes.size(); ++row) {
      const std::uint32_t node = type_rows.nodes[row];
      if (row == type_rows.rows[row]) continue;
      disk->topology.set_node_row(node, row);
      if (disk->nodes.built(node) != nullptr) disk->node_mut(node)->properties = ColumnRow{row};
    }
    store->set_row_nodes(std::move(type_rows.nodes));
    // Swapped in place rather than registered anew: every node keeps its values, so what the persisted
    // indexes hold of them stays true and nothing is marked for a rebuild.
    held->second = std::move(store);
  }
  return true;
}

}  // namespace tessel::graph::storage
