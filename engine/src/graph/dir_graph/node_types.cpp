#include <algorithm>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_tables.hpp"
#include "graph/dir_graph/graph_indexes.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/node_walk.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/column_store/type_schema.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/memory_graph.hpp"

namespace tessel::graph::dir_graph {
namespace {

using storage::column_store::TypeSchema;

}  // namespace

bool DirGraph::has_node_type(std::string_view type) const {
  if (storage::disk::type_indices_contains(*store.type_indices, type)) return true;
  return store_tables->node_type_metadata->contains(type);
}

void DirGraph::extend_type_schema(std::string_view type, std::span<const InternedKey> keys) {
  // The common case (every key known) neither copies the shared map nor the shared schema.
  if (auto found = store_tables->type_schemas->find(type); found != store_tables->type_schemas->end()) {
    const TypeSchema& schema = *found->second;
    const bool all_known =
        std::all_of(keys.begin(), keys.end(), [&](InternedKey key) { return schema.slot_of(key.value).has_value(); });
    if (all_known) return;
  }
  TypeSchemaMap& schemas = make_private(store_tables->type_schemas);
  TypeSchemaRef& schema = schemas[std::string(type)];
  TypeSchema& own = make_private(schema);
  for (InternedKey key : keys) own.slot_for(key.value);
}

std::vector<std::pair<std::string_view, NodeIndex>> DirGraph::nodes_by_type() const {
  std::vector<std::pair<std::string_view, NodeIndex>> out;
  out.reserve(4);
  for_each_live_node(*store.backend, [&](NodeIndex node, const storage::NodeProperties& view) {
    if (auto name = store.interner.try_resolve(view.record->node_type)) out.emplace_back(*name, node);
  });
  return out;
}

void DirGraph::ensure_id_index(std::string_view type, DuplicateIdCollector* duplicate_ids) {
  if (indexes->id_indices.has_type(type)) return;
  std::uint64_t nodes = 0;
  IdIndex index = build_id_index(*this, type, nodes);
  warn_duplicate_ids(duplicate_ids, type, nodes, index.size());
  indexes->id_indices.install(std::string(type), std::move(index));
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

void DirGraph::rebuild_type_schemas() {
  auto working = schemas_from_metadata(*store_tables->node_type_metadata, store.interner);
  if (store_tables->node_type_metadata->empty()) {
    for_each_live_node(*store.backend, [&](NodeIndex, const storage::NodeProperties& view) {
      auto& schema = working[std::string(store.interner.resolve(view.record->node_type))];
      if (!schema) schema = std::make_shared<TypeSchema>();
      add_node_keys(*schema, *view.record);
    });
  }
  store_tables->type_schemas = publish(std::move(working));
}

void DirGraph::rebuild_type_schemas_and_index(unsigned threads) {
  rebuild_type_schemas();
  using ByType = hashing::FlatHashMap<InternedKey, std::vector<std::uint32_t>>;
  ByType by_type;
  by_type.reserve(std::max<std::size_t>(4, store_tables->type_schemas->size()));
  if (const storage::MemoryGraph* memory = store.backend->memory_graph()) {
    // Ranges of slots side by side; each type's lists are joined in range order, so every list is ascending.
    auto ranges = parallel::gather_ranges_parallel<ByType>(memory->graph.node_slot_count(), threads,
                                                          [&](std::size_t n, ByType& found) {
      if (const storage::NodeRecord* record = memory->graph.node(static_cast<NodeIndex>(n))) {
        found[record->node_type].push_back(static_cast<std::uint32_t>(n));
      }
    });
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
