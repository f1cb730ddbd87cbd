#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/graph_reads.hpp"

#include <algorithm>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/store_tables.hpp"
#include "graph/dir_graph/graph_indexes.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/node_walk.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/column_store/type_schema.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/slot_ranges.hpp"

namespace tessel::graph::dir_graph {
namespace {

using storage::column_store::TypeSchema;

}  // namespace

bool graph_has_node_type(const DirGraph& graph, std::string_view type) {
  if (storage::disk::type_indices_contains(*DirGraphBuilder::store(graph).type_indices, type)) return true;
  return DirGraphBuilder::store_tables(graph).node_type_metadata->contains(type);
}

void extend_graph_type_schema(DirGraph& graph, std::string_view type, std::span<const InternedKey> keys) {
  StoreTables& tables = DirGraphBuilder::store_tables(graph);
  // The common case (every key known) neither copies the shared map nor the shared schema.
  if (auto found = tables.type_schemas->find(type); found != tables.type_schemas->end()) {
    const TypeSchema& schema = *found->second;
    const bool all_known =
        std::all_of(keys.begin(), keys.end(), [&](InternedKey key) { return schema.slot_of(key.value).has_value(); });
    if (all_known) return;
  }
  TypeSchemaMap& schemas = make_private(tables.type_schemas);
  TypeSchemaRef& schema = schemas[std::string(type)];
  TypeSchema& own = make_private(schema);
  for (InternedKey key : keys) own.slot_for(key.value);
}

std::vector<std::pair<std::string_view, NodeIndex>> graph_nodes_by_type(const DirGraph& graph) {
  const GraphStore& store = DirGraphBuilder::store(graph);
  std::vector<std::pair<std::string_view, NodeIndex>> out;
  out.reserve(4);
  for_each_live_node(*store.backend, [&](NodeIndex node, const storage::NodeProperties& view) {
    if (auto name = store.interner.try_resolve(view.record->node_type)) out.emplace_back(*name, node);
  });
  return out;
}

void ensure_graph_id_index(DirGraph& graph, std::string_view type, DuplicateIdCollector* duplicate_ids) {
  IdIndices& id_indices = DirGraphBuilder::indexes(graph).id_indices;
  if (id_indices.has_type(type)) return;
  std::uint64_t nodes = 0;
  IdIndex index = build_id_index(graph, type, nodes);
  warn_duplicate_ids(duplicate_ids, type, nodes, index.size());
  id_indices.install(std::string(type), std::move(index));
}

namespace {

// With metadata: each type's properties in byte order of their names, registered in the interner. A
// collision between two property names is a fault: the rebuild cannot go on with two names under one key.
std::map<std::string, std::shared_ptr<TypeSchema>> schemas_from_metadata(const NodeTypeMetadata& metadata,
                                                                        storage::StringInterner& interner) {
  std::map<std::string, std::shared_ptr<TypeSchema>> out;
  for (const auto& [type, properties] : metadata) {
    auto schema = std::make_shared<TypeSchema>();
    // The metadata map is ordered by the bytes of the names already.
    for (const auto& [name, dtype] : properties) schema->slot_for(interner.intern(name).value);
    out.emplace(type, std::move(schema));
  }
  return out;
}

// Without metadata: each type's keys in the order first met, node by node, and within a node in ascending
// key order. Column-backed nodes add only their type.
void add_node_keys(TypeSchema& schema, const storage::NodeRecord& record) {
  const storage::PropertyMap* map = record.property_map();
  if (map == nullptr) return;
  std::vector<std::uint64_t> keys;
  keys.reserve(map->size());
  for (const auto& [key, value] : *map) keys.push_back(key.value);
  std::sort(keys.begin(), keys.end());
  for (std::uint64_t key : keys) schema.slot_for(key);
}

std::shared_ptr<TypeSchemaMap> publish(std::map<std::string, std::shared_ptr<TypeSchema>> working) {
  auto schemas = std::make_shared<TypeSchemaMap>();
  schemas->reserve(working.size());
  for (auto& [type, schema] : working) schemas->emplace(type, std::move(schema));
  return schemas;
}

}  // namespace

void rebuild_graph_type_schemas(DirGraph& graph) {
  StoreTables& tables = DirGraphBuilder::store_tables(graph);
  GraphStore& store = DirGraphBuilder::store(graph);
  auto working = schemas_from_metadata(*tables.node_type_metadata, store.interner);
  if (tables.node_type_metadata->empty()) {
    for_each_live_node(*store.backend, [&](NodeIndex, const storage::NodeProperties& view) {
      auto& schema = working[std::string(store.interner.resolve(view.record->node_type))];
      if (!schema) schema = std::make_shared<TypeSchema>();
      add_node_keys(*schema, *view.record);
    });
  }
  tables.type_schemas = publish(std::move(working));
}

void rebuild_graph_type_schemas_and_index(DirGraph& graph, unsigned threads) {
  rebuild_graph_type_schemas(graph);
  const StoreTables& tables = DirGraphBuilder::store_tables(graph);
  GraphStore& store = DirGraphBuilder::store(graph);
  using ByType = hashing::FlatHashMap<InternedKey, std::vector<std::uint32_t>>;
  ByType by_type;
  by_type.reserve(std::max<std::size_t>(4, tables.type_schemas->size()));
  if (const auto slots = storage::SlotRanges::of(*store.backend)) {
    // Ranges of slots side by side; each type's lists are joined in range order, so every list is ascending.
    const auto collect = [](NodeIndex node, const storage::NodeRecord& record, ByType& found) {
      found[record.node_type].push_back(node);
    };
    auto ranges = slots->gather_nodes<ByType>(threads, collect);
    for (ByType& range : ranges) {
      for (auto& [type, nodes] : range) {
        std::vector<std::uint32_t>& list = by_type[type];
        list.insert(list.end(), nodes.begin(), nodes.end());
      }
    }
  } else {
    for_each_live_node(*store.backend, [&](NodeIndex node, const storage::NodeProperties& view) {
      by_type[view.record->node_type].push_back(node);
    });
  }
  storage::TypeNameMap<storage::disk::TypeIndexLevel> lists;
  for (auto& [key, nodes] : by_type) lists.emplace(std::string(store.interner.resolve(key)), std::move(nodes));
  storage::disk::type_indices_from_entries(*store.type_indices, std::move(lists));
}

}  // namespace tessel::graph::dir_graph
