#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/graph_reads.hpp"

#include <algorithm>
#include <span>

#include "error/internal_fault.hpp"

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

namespace {

// Where one range of node slots puts the nodes of one type in the type's list: its count, from a first pass
// over the slots; then (every range counted) the entries it fills, [next, end), on a second pass.
struct TypePlace {
  std::uint32_t count = 0;
  std::uint32_t* next = nullptr;
  std::uint32_t* end = nullptr;
};

// The node types of one range of slots. A graph's nodes mostly come a type at a time (a load adds a table at
// a time), so only a change of type is looked up.
class RangeTypes {
 public:
  RangeTypes() = default;
  // Not copied: the cached lookup points into the range's own map.
  RangeTypes(const RangeTypes&) = delete;
  RangeTypes& operator=(const RangeTypes&) = delete;
  RangeTypes(RangeTypes&&) noexcept = default;
  RangeTypes& operator=(RangeTypes&&) noexcept = default;

  void count(InternedKey type) { ++place(type).count; }
  // Only for a type the first pass counted, and at most its count of times.
  void put(InternedKey type, std::uint32_t node) { *place(type).next++ = node; }

  // Every type the range holds, for the lay-out between the passes; the next lookup is made afresh.
  hashing::FlatHashMap<InternedKey, TypePlace>& places() noexcept {
    last_ = nullptr;
    return places_;
  }

 private:
  TypePlace& place(InternedKey type) {
    if (last_ == nullptr || type != last_type_) {
      last_ = &places_[type];
      last_type_ = type;
    }
    return *last_;
  }

  hashing::FlatHashMap<InternedKey, TypePlace> places_;
  InternedKey last_type_;
  TypePlace* last_ = nullptr;
};

using TypeLists = hashing::FlatHashMap<InternedKey, storage::disk::TypeIndexLevel>;

// Each type's list sized once to its count over all ranges, and each range's entries in it after those of the
// ranges before it: a list filled so, range by range in slot order, is ascending.
TypeLists lay_out(std::span<RangeTypes> ranges) {
  hashing::FlatHashMap<InternedKey, std::size_t> totals;
  for (RangeTypes& range : ranges) {
    for (const auto& [type, place] : range.places()) totals[type] += place.count;
  }
  TypeLists lists;
  lists.reserve(totals.size());
  hashing::FlatHashMap<InternedKey, std::uint32_t*> next;
  next.reserve(totals.size());
  for (const auto& [type, total] : totals) {
    storage::disk::TypeIndexLevel& list = lists[type];
    list.resize(total);
    next[type] = list.data();
  }
  for (RangeTypes& range : ranges) {
    for (auto& [type, place] : range.places()) {
      std::uint32_t*& at = next[type];
      place.next = at;
      at += place.count;
      place.end = at;
    }
  }
  return lists;
}

// Every range filled what it was laid out to fill, and nothing else.
void check_filled(std::span<RangeTypes> ranges) {
  for (RangeTypes& range : ranges) {
    for (const auto& [type, place] : range.places()) {
      if (place.next != place.end) error::raise_internal_fault("a type index list was not filled as it was counted");
    }
  }
}

}  // namespace

void rebuild_graph_type_schemas_and_index(DirGraph& graph, unsigned threads) {
  rebuild_graph_type_schemas(graph);
  GraphStore& store = DirGraphBuilder::store(graph);
  // Counted first and then filled, so that every list is allocated once at its size.
  const auto count = [](std::uint32_t, const storage::NodeRecord& record, RangeTypes& types) {
    types.count(record.node_type);
  };
  const auto put = [](std::uint32_t node, const storage::NodeRecord& record, RangeTypes& types) {
    types.put(record.node_type, node);
  };
  std::vector<RangeTypes> ranges;
  TypeLists by_type;
  if (const auto slots = storage::SlotRanges::of(*store.backend)) {
    // Ranges of slots side by side, each filling its own entries of the lists.
    ranges = slots->gather_nodes<RangeTypes>(threads, count);
    by_type = lay_out(ranges);
    slots->revisit_nodes(std::span(ranges), threads, put);
  } else {
    ranges.resize(1);
    for_each_live_node(*store.backend,
                       [&](NodeIndex node, const storage::NodeProperties& view) { count(node, *view.record, ranges[0]); });
    by_type = lay_out(ranges);
    for_each_live_node(*store.backend,
                       [&](NodeIndex node, const storage::NodeProperties& view) { put(node, *view.record, ranges[0]); });
  }
  check_filled(ranges);
  storage::TypeNameMap<storage::disk::TypeIndexLevel> lists;
  lists.reserve(by_type.size());
  for (auto& [key, nodes] : by_type) lists.emplace(std::string(store.interner.resolve(key)), std::move(nodes));
  storage::disk::type_indices_from_entries(*store.type_indices, std::move(lists));
}

}  // namespace tessel::graph::dir_graph
