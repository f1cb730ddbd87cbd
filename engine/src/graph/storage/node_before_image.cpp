#include "graph/storage/node_before_image.hpp"

#include "hashing/flat_hash.hpp"

#include "graph/storage/column_row_reads.hpp"
#include "graph/storage/column_store/column_layout.hpp"
#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::storage {
namespace {

// The row's properties with an empty-cell entry for every other column of its segment, in that order.
NodeColumnSnapshot column_snapshot(const column_store::ColumnStore& store, std::uint32_t row,
                                   std::vector<std::pair<InternedKey, datatypes::Value>> properties) {
  NodeColumnSnapshot snapshot;
  snapshot.layout = std::make_shared<const column_store::ColumnLayout>(column_store::column_layout_of(store));
  snapshot.properties.reserve(properties.size());
  hashing::FlatHashSet<InternedKey> listed;
  for (auto& [key, value] : properties) {
    listed.insert(key);
    snapshot.properties.emplace_back(key, std::move(value));
  }
  const auto* segment = store.locate(row)->first;
  const auto& keys = segment->schema->keys();
  for (std::size_t slot = 0; slot < segment->columns.size() && slot < keys.size(); ++slot) {
    if (!listed.contains(InternedKey{keys[slot]})) snapshot.properties.emplace_back(InternedKey{keys[slot]}, std::nullopt);
  }
  return snapshot;
}

}  // namespace

void node_record_snapshot(MemoryGraph& graph, NodeIndex node) {
  if (!graph.change_records) return;
  const NodeRecord* record = graph.graph.node(node);
  if (record == nullptr || !graph.change_records->first_change_of_node(node)) return;
  graph.change_records->records.push_back(NodeRecordBefore{node, std::make_shared<const NodeRecord>(*record)});
}

void snapshot_node_before_write(MemoryGraph& graph, NodeIndex node,
                                std::span<const std::pair<InternedKey, datatypes::Value>> overrides) {
  if (!graph.change_records) return;
  const NodeRecord* record = graph.graph.node(node);
  if (record == nullptr) return;
  const ColumnRow* at = record->column_row();
  if (at == nullptr) {
    node_record_snapshot(graph, node);
    return;
  }
  // The first before-image of a row already holds every cell it had when the statement began; another per
  // write would copy the whole row again, so many writes to one wide row would cost rows times columns.
  if (!graph.change_records->first_change_of_node(node)) return;
  const auto found = graph.column_stores.find(record->node_type);
  if (found == graph.column_stores.end() || found->second == nullptr) return;
  push_column_snapshot(*found->second, *graph.change_records, record->node_type, at->row, overrides);
}

void push_column_snapshot(const column_store::ColumnStore& store, ChangeRecordList& list, InternedKey node_type,
                          std::uint32_t row, std::span<const std::pair<InternedKey, datatypes::Value>> overrides) {
  auto properties = column_row_properties(store, row, overrides);
  if (!properties) return;
  push_node_properties_change_records(column_snapshot(store, row, std::move(*properties)), list, node_type, row);
}

}  // namespace tessel::graph::storage
