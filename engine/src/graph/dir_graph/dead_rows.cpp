#include "graph/dir_graph/dead_rows.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "hashing/flat_hash.hpp"

#include <memory>
#include <vector>

#include "graph/dir_graph/column_spill.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/column_store/column_store_rebuild.hpp"
#include "graph/storage/disk_graph.hpp"

namespace tessel::graph::dir_graph {
namespace {

// The live nodes of a type in node order and the row each holds now.
struct TypeRows {
  std::vector<std::uint32_t> nodes;
  std::vector<std::uint32_t> rows;
  bool all_in_rows = true;
};

// The row of a live node: its record's when one is made (a write may have moved it), else its slot's;
// none when the node keeps its data outside the rows.
std::optional<std::uint32_t> current_row(const storage::DiskGraph& disk, std::uint32_t node) {
  if (const storage::NodeRecord* record = disk.nodes.built(node)) {
    const storage::ColumnRow* row = record->column_row();
    return row == nullptr ? std::nullopt : std::optional<std::uint32_t>(row->row);
  }
  if (!disk.node_rows_from_slots) return std::nullopt;
  return disk.topology.node_slot(node).row;
}

}  // namespace

void drop_dead_rows(DirGraph& graph) {
  const storage::DiskGraph* reading = graph_backend(graph).disk();
  if (reading == nullptr) return;
  // Every live node in a row holds one row of its own type's store, so no store holds more rows than its
  // type has live nodes while the rows add up to the live nodes. (Where a node keeps its data outside the
  // rows the sum can hide a dead row, but the save then rebuilds every store from the live nodes anyway.)
  std::uint64_t rows = 0;
  for (const auto& [type, store] : reading->column_stores) rows += store->total_rows();
  if (rows == reading->topology.node_count) return;
  const std::uint64_t slots = reading->topology.node_slot_count();
  hashing::FlatHashMap<std::uint64_t, std::uint64_t> live;
  for (std::uint64_t node = 0; node < slots; ++node) {
    if (const auto type = reading->node_type(static_cast<std::uint32_t>(node))) ++live[type->value];
  }
  hashing::FlatHashMap<std::uint64_t, TypeRows> shrinking;
  for (const auto& [type, store] : reading->column_stores) {
    const auto found = live.find(type.value);
    const std::uint64_t count = found == live.end() ? 0 : found->second;
    if (count < store->total_rows()) shrinking.try_emplace(type.value);
  }
  if (shrinking.empty()) return;
  for (std::uint64_t node = 0; node < slots; ++node) {
    const auto index = static_cast<std::uint32_t>(node);
    const auto type = reading->node_type(index);
    if (!type) continue;
    const auto found = shrinking.find(type->value);
    if (found == shrinking.end()) continue;
    TypeRows& type_rows = found->second;
    const auto row = current_row(*reading, index);
    if (!row) {
      type_rows.all_in_rows = false;
      continue;
    }
    type_rows.nodes.push_back(index);
    type_rows.rows.push_back(*row);
  }

  storage::DiskGraph* disk = graph_backend_for_write(graph).disk_for_write();
  for (auto& [type, type_rows] : shrinking) {
    if (!type_rows.all_in_rows) continue;
    const auto held = disk->column_stores.find(storage::InternedKey{type});
    auto store = std::make_shared<storage::column_store::ColumnStore>(
        storage::column_store::column_store_copy_rows(*held->second, type_rows.rows, graph_interner(graph)));
    for (std::uint32_t row = 0; row < type_rows.nodes.size(); ++row) {
      const std::uint32_t node = type_rows.nodes[row];
      if (row == type_rows.rows[row]) continue;
      disk->topology.set_node_row(node, row);
      if (disk->nodes.built(node) != nullptr) disk->node_mut(node)->properties = storage::ColumnRow{row};
    }
    store->set_row_nodes(std::move(type_rows.nodes));
    // Swapped in place rather than registered anew: every node keeps its values, so what the persisted
    // indexes hold of them stays true and nothing is marked for a rebuild.
    held->second = std::move(store);
  }
  maybe_spill_column_stores(graph);
}

}  // namespace tessel::graph::dir_graph
