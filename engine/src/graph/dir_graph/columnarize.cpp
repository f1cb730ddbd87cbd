#include "graph/dir_graph/columnarize.hpp"

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "graph/dir_graph/column_spill.hpp"
#include "graph/dir_graph/node_walk.hpp"
#include "graph/dir_graph/property_type_record.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/column_row_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using storage::column_store::ColumnStore;
using storage::column_store::TypeSchema;

// The first value met of each (node type, property, kind) in row-form maps, in the order first met.
std::vector<std::tuple<InternedKey, InternedKey, Value>> dtype_evidence(const DirGraph& graph) {
  hashing::FlatHashSet<std::tuple<std::uint64_t, std::uint64_t, std::uint8_t>> seen;
  std::vector<std::tuple<InternedKey, InternedKey, Value>> evidence;
  storage::NodeIndices nodes = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = nodes.next()) {
    const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), *node);
    const storage::PropertyMap* map = record ? record->property_map() : nullptr;
    if (map == nullptr) continue;
    for (const auto& [key, value] : *map) {
      if (seen.insert({record->node_type.value, key.value, static_cast<std::uint8_t>(value.kind())}).second) {
        evidence.emplace_back(record->node_type, key, value);
      }
    }
  }
  return evidence;
}

struct BuiltStore {
  std::shared_ptr<ColumnStore> store;
  std::vector<NodeIndex> rows;  // node of each row, in row order
};

// The schema a type's rebuilt store takes: the type's own, or else that of the store its nodes live in now.
// A type whose nodes hold no property has no schema once opened (the file declares none for it), yet its
// nodes read their ids and titles from its store: every store is replaced below, and skipping the type would
// leave those nodes in rows of no store, their ids and titles lost to the next save. Null when the type has
// neither: its nodes keep their own maps.
std::shared_ptr<TypeSchema> rebuild_schema(const DirGraph& graph, std::string_view type) {
  const TypeSchemaMap& schemas = *graph_type_schemas(graph);
  if (const auto own = schemas.find(type); own != schemas.end()) return own->second;
  const auto store = storage::storage_column_store(graph_backend(graph), InternedKey::from_name(type));
  return store != nullptr ? store->schema : nullptr;
}

}  // namespace

void columnarize_nodes(DirGraph& graph) {
  if (graph_type_schemas(graph)->empty()) graph.rebuild_type_schemas();

  for (const auto& [type_key, property_key, sample] : dtype_evidence(graph)) {
    const std::string type(graph_interner(graph).resolve(type_key));
    record_node_property_kind(graph, type, graph_interner(graph).resolve(property_key), sample);
    const InternedKey keys[] = {property_key};
    graph.extend_type_schema(type, keys);
  }

  // The type index in memory only, and only of live nodes of the type it lists them under. An entry left
  // by a removal that did not reach the index may name a slot that a node of another type has taken
  // since: that node gets its row in its own type's store, never a second one here. A node listed twice
  // keeps its first entry.
  std::vector<bool> listed;
  storage::TypeNameMap<storage::disk::TypeIndexLevel> lists;
  for (const auto& [name, view] : storage::disk::type_indices_entries(graph_type_indices(graph))) {
    const InternedKey type_key = InternedKey::from_name(name);
    storage::disk::TypeIndexLevel live = storage::disk::type_indices_view_to_vec(view);
    std::erase_if(live, [&](std::uint32_t node) {
      const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), node);
      if (record == nullptr || record->node_type != type_key) return true;
      if (node >= listed.size()) listed.resize(std::size_t{node} + 1, false);
      if (listed[node]) return true;
      listed[node] = true;
      return false;
    });
    lists.insert_or_assign(std::string(name), std::move(live));
  }
  // A live node the index misses would keep its map and leave its type's store a row short of the type's
  // nodes; it joins the end of its type's list instead.
  storage::NodeIndices live_nodes = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = live_nodes.next()) {
    if (*node < listed.size() && listed[*node]) continue;
    const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), *node);
    if (record == nullptr) continue;
    const auto name = graph_interner(graph).try_resolve(record->node_type);
    if (!name) continue;
    lists[std::string(*name)].push_back(*node);
  }
  storage::disk::type_indices_from_entries(graph_type_indices_for_write(graph), std::move(lists));

  std::map<std::string, BuiltStore, std::less<>> built;
  storage::column_store::RowProperties row;
  for (const auto& [name, view] : storage::disk::type_indices_entries(graph_type_indices(graph))) {
    const std::shared_ptr<TypeSchema> schema = rebuild_schema(graph, name);
    if (schema == nullptr) continue;
    storage::column_store::DeclaredKinds kinds;
    const NodeTypeMetadata& metadata = *graph_node_type_metadata(graph);
    if (const auto dtypes = metadata.find(name); dtypes != metadata.end()) {
      kinds.insert(dtypes->second.begin(), dtypes->second.end());
    }
    BuiltStore out{std::make_shared<ColumnStore>(ColumnStore::create(schema, kinds, graph_interner(graph))), {}};
    std::vector<std::uint32_t> nodes = storage::disk::type_indices_view_to_vec(view);
    std::sort(nodes.begin(), nodes.end());
    for (const std::uint32_t node : nodes) {
      const auto node_view = storage::storage_node_view(graph_backend(graph), node);
      if (!node_view) continue;
      // An older row answers for a column-form node's id and title (its record holds Null for both); a
      // row-form node keeps its record's own, Null or not.
      const bool row_form = node_view->record->property_map() != nullptr;
      const Value id = row_form ? node_view->record->id()
                                : storage::node_view_id(*node_view).into_owned().value_or(node_view->record->id());
      const Value title = row_form ? node_view->record->title()
                                   : storage::node_view_title(*node_view).into_owned().value_or(Value::null());
      row.clear();
      for (auto& [key, value] : storage::node_properties_entries(*node_view)) row.emplace_back(key.value, std::move(value));
      out.store->push_id(id);
      out.store->push_title(title);
      out.store->push_row(row);
      out.rows.push_back(node);
    }
    built.insert_or_assign(std::string(name), std::move(out));
  }

  for (const auto& [name, store] : built) {
    for (std::uint32_t r = 0; r < store.rows.size(); ++r) {
      storage::NodeRecord* record = storage::storage_node_record_mut(graph_backend_for_write(graph), store.rows[r]);
      if (record == nullptr) continue;
      record->properties = storage::ColumnRow{r};
      record->set_id(Value::null());
      record->set_title(Value::null());
    }
  }
  std::vector<InternedKey> registered;
  for (const auto& [key, store] : storage::storage_column_stores(graph_backend(graph))) registered.push_back(key);
  for (const InternedKey key : registered) storage::storage_remove_column_store(graph_backend_for_write(graph), key);
  for (auto& [name, store] : built) {
    storage::storage_register_column_store(graph_backend_for_write(graph), InternedKey::from_name(name), std::move(store.store));
  }
  maybe_spill_column_stores(graph);
}

bool needs_columnarize(const DirGraph& graph) {
  const storage::ColumnStoreMap& stores = storage::storage_column_stores(graph_backend(graph));
  if (stores.empty()) return true;
  hashing::FlatHashMap<InternedKey, std::uint32_t> rows_seen;
  bool needed = false;
  for_each_live_node(graph_backend(graph), [&](NodeIndex, const storage::NodeProperties& view) {
    if (needed) return;
    const storage::ColumnRow* row = view.record->column_row();
    std::uint32_t& expected = rows_seen[view.record->node_type];
    if (row == nullptr || row->row != expected || view.store == nullptr) {
      needed = true;
      return;
    }
    ++expected;
    const datatypes::Value& title = view.record->title();
    if (title.is_null()) return;
    auto stored = storage::column_row_title(*view.store, row->row);
    needed = !stored || !stored->eq(title);
  });
  if (needed) return true;
  std::uint64_t rows = 0;
  for (const auto& [type, store] : stores) rows += store->total_rows();
  return rows != storage::storage_node_count(graph_backend(graph));
}

}  // namespace tessel::graph::dir_graph
