/*
 * Puts a graph's node properties into column form and bounds the memory those columns take.
 * columnarize_nodes works in two passes: it first gathers the live nodes' ids, titles and
 * properties into rows grouped by type, then drops the old column stores and fills new ones from
 * those rows, repointing node records and type lists on the way. maybe_spill_column_stores changes
 * no rows; it moves whole stores to files, largest first, until the heap estimate fits the budget.
 */
#include "graph/io/save_preparation.hpp"

#include <algorithm>
#include <cstdio>

#include "graph/dir_graph/node_walk.hpp"
#include "graph/io/temp_paths.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::Value;
using storage::InternedKey;

struct NodeRow {
  storage::NodeIndex node = 0;
  Value id, title;
  std::vector<std::pair<InternedKey, Value>> properties;
};

}  // namespace

void columnarize_nodes(dir_graph::DirGraph& graph) {
  std::vector<InternedKey> type_order;
  absl::flat_hash_map<InternedKey, std::vector<NodeRow>> by_type;
  dir_graph::for_each_live_node(graph.backend, [&](storage::NodeIndex node, const storage::NodeProperties& view) {
    // type_order remembers types in the order the walk first meets them, because the hash map's
    // own order is unspecified; the second pass creates the stores in that order.
    auto [entry, inserted] = by_type.try_emplace(view.record->node_type);
    if (inserted) type_order.push_back(view.record->node_type);
    NodeRow row;
    row.node = node;
    row.id = storage::storage_node_id(graph.backend, node).value_or(Value::null());
    row.title = storage::storage_node_title(graph.backend, node).value_or(Value::null());
    row.properties = storage::node_properties_entries(view);
    entry->second.push_back(std::move(row));
  });
  // The keys are collected before anything is removed, since removing a store while iterating over
  // the map of stores would disturb the loop. The rows gathered above must be complete by now, as
  // ids, titles and properties may have been read from these stores.
  std::vector<InternedKey> old_types;
  for (const auto& [type, store] : storage::storage_column_stores(graph.backend)) old_types.push_back(type);
  for (InternedKey type : old_types) storage::storage_remove_column_store(graph.backend, type);

  storage::disk::TypeNameMap<storage::disk::TypeIndexLevel> lists;
  for (InternedKey type_key : type_order) {
    const std::string type(graph.interner.resolve(type_key));
    std::vector<NodeRow>& rows = by_type[type_key];
    std::vector<InternedKey> keys;
    for (const NodeRow& row : rows) {
      for (const auto& [key, value] : row.properties) keys.push_back(key);
    }
    // The schema gets the union of the keys the rows use, once each: rows holding {a, b} and {b,
    // c} give a, b, c.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    graph.extend_type_schema(type, keys);
    storage::column_store::ColumnStore& store = graph.ensure_column_store_for_push(type);
    std::vector<std::uint32_t> nodes;
    nodes.reserve(rows.size());
    std::vector<std::pair<storage::column_store::PropertyKey, Value>> cells;
    for (NodeRow& row : rows) {
      // One id, one title and one row are pushed for each node, null ids and titles included, so
      // that the three stay aligned under a single row number.
      store.push_id(row.id);
      store.push_title(row.title);
      cells.clear();
      for (auto& [key, value] : row.properties) cells.emplace_back(key.value, std::move(value));
      const std::uint32_t number = store.push_row(cells);
      storage::NodeRecord* record = storage::storage_node_record_mut(graph.backend, row.node);
      record->properties = storage::ColumnRow{number};
      // The id and title now live in the store, so the record's own copies are cleared and only
      // the row number leads to them.
      record->id = Value::null();
      record->title = Value::null();
      nodes.push_back(row.node);
    }
    lists.emplace(type, std::move(nodes));
  }
  storage::disk::type_indices_from_entries(graph.type_indices, std::move(lists));
}

void maybe_spill_column_stores(dir_graph::DirGraph& graph) {
  if (!graph.column_memory_budget) return;
  const storage::ColumnStoreMap& stores = storage::storage_column_stores(graph.backend);
  const bool any_in_memory = std::any_of(stores.begin(), stores.end(), [](const auto& entry) {
    for (const auto* segment = entry.second.get(); segment != nullptr; segment = segment->next.get()) {
      if (segment->dirty) return true;
    }
    return false;
  });
  // Without a dirty segment in any store's chain there is nothing left to move out, so the
  // estimate is not even computed.
  if (!any_in_memory) return;
  std::uint64_t total = 0;
  std::vector<std::pair<std::uint64_t, InternedKey>> estimates;
  for (const auto& [type, store] : stores) {
    const std::uint64_t bytes = store->heap_bytes();
    total += bytes;
    // A store whose type name does not resolve still counts towards the total but is never a
    // candidate for spilling.
    if (graph.interner.try_resolve(type)) estimates.emplace_back(bytes, type);
  }
  if (total <= *graph.column_memory_budget) return;
  if (!graph.spill_dir) graph.spill_dir = process_temp_dir(kSpillDirPrefix);
  {
    std::lock_guard lock(graph.temp_dirs->mutex);
    auto& dirs = graph.temp_dirs->dirs;
    if (std::find(dirs.begin(), dirs.end(), *graph.spill_dir) == dirs.end()) dirs.push_back(*graph.spill_dir);
  }
  // Largest first, so few stores move: with a budget of 100 and stores of 70, 50 and 20, spilling
  // the 70 brings the total from 140 to 70 and the loop stops.
  std::sort(estimates.begin(), estimates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [bytes, type] : estimates) {
    if (total <= *graph.column_memory_budget) break;
    char name[24];
    // The file is named by the type's key as 16 hex digits, which keeps names distinct and free of
    // characters from the type's name; 16 digits and the terminator fit the buffer of 24.
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(type.value));
    auto* slot = storage::storage_column_store_mut(graph.backend, type);
    if (slot == nullptr || *slot == nullptr) continue;
    // The total drops only when the spill succeeds; after a failure the loop goes on to the next
    // largest store.
    if (storage::column_store::make_unique_segment(*slot).spill(*graph.spill_dir / name)) total -= bytes;
  }
}

}  // namespace tessel::graph::io
