/*
 * Builds the equality, range, composite and unique indexes of a type by walking its nodes, and
 * answers equality and prefix lookups. Field aliases decide which value is read, while a
 * single-property index stays keyed by the name it was declared under, so lookups try both
 * spellings of an id or title. Building an equality index takes its pair out of the persisted
 * table. Normalizing the catalog's key lists defers the builds; the next equality, range or
 * composite build, or a composite drop, first makes all the declared ones. Refreshing goes the
 * other way and writes the tables' keys to the catalog.
 */
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/type_walk.hpp"

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "hashing/flat_hash.hpp"
#include <absl/container/inlined_vector.h>

#include <algorithm>

#include "graph/dir_graph/equality_lookup_keys.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/index_declarations.hpp"
#include "graph/dir_graph/persisted_equality.hpp"
#include "graph/dir_graph/type_member_values.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;

std::vector<InternedPropertyKey> intern_all(DirGraph& graph, std::string_view node_type,
                                            std::span<const std::string> properties) {
  std::vector<InternedPropertyKey> keys;
  keys.reserve(properties.size());
  // The keys keep the order of the names, which fixes the position of each value in the lists that
  // composite_values makes.
  for (const std::string& property : properties) keys.push_back(intern_property_key(graph, node_type, property));
  return keys;
}

// The node's values for the keys, Null for a missing one; none when every value is Null.
std::optional<ValueList> composite_values(const DirGraph& graph, std::span<const InternedPropertyKey> keys,
                                          NodeIndex node) {
  ValueList values;
  values.reserve(keys.size());
  bool any = false;
  for (const InternedPropertyKey& key : keys) {
    // For the keys a and b, a node with only b = 5 gives [Null, 5], while a node with neither is
    // left out of the index.
    values.push_back(node_property_by_key(graph, key, node).value_or(Value()));
    any = any || !values.back().is_null();
  }
  if (!any) return std::nullopt;
  return values;
}

// The counterpart of an id or title name: the alias when the name is literally "id"/"title", else the
// literal field name.
std::optional<std::string> alias_counterpart(const DirGraph& graph, std::string_view node_type,
                                             std::string_view property, std::string_view canonical) {
  const TypeNameMapping* aliases = nullptr;
  if (canonical == "id") aliases = graph_id_field_aliases(graph);
  if (canonical == "title") aliases = graph_title_field_aliases(graph);
  if (aliases == nullptr) return std::nullopt;
  // If the type's id alias is email, the name email gives id, and the name id gives email through
  // the table. A type without an alias has no counterpart for the literal name.
  if (property != canonical) return std::string(canonical);
  auto found = aliases->find(node_type);
  if (found == aliases->end()) return std::nullopt;
  return found->second;
}

// Whether any key of the index is a text that spells a date or a date-time.
bool holds_date_like_text(const LayeredIndex& index) {
  bool found = false;
  index.for_each_entry([&](const Value& key, const NodeList&) {
    found = key.is(datatypes::ValueKind::String) && parses_as_datetime_or_date(key.as_string());
    return !found;
  });
  return found;
}

template <typename Map>
std::vector<typename Map::key_type> sorted_keys(const Map& map) {
  std::vector<typename Map::key_type> keys;
  keys.reserve(map.size());
  for (const auto& [key, value] : map) keys.push_back(key);
  // Sorting makes the catalog's lists independent of the order in which the table happens to be
  // walked.
  std::sort(keys.begin(), keys.end());
  return keys;
}

template <typename Map>
std::vector<typename Map::key_type> keys_of_type(const Map& map, std::string_view node_type) {
  // The keys are copied out because the builds that follow replace entries of the very tables
  // walked here.
  std::vector<typename Map::key_type> keys;
  for (const auto& [key, value] : map) {
    if (key.node_type == node_type) keys.push_back(key);
  }
  return keys;
}

// Values sampled to judge how many distinct keys a new layer will hold.
constexpr std::size_t kDistinctSample = 1024;

// The keys a layer built from the members' values is expected to hold, judged from values read at even
// steps: the member count scaled by the share of distinct values in the sample when at least half the
// sample is distinct, so that a key unique per node is placed without the table growing step by step;
// none when few values repeat a lot, whose table stays small and grows cheaply.
template <typename Read>
std::size_t expected_distinct_keys(std::span<const std::uint32_t> members, Read&& read) {
  const std::size_t sampled = std::min(members.size(), kDistinctSample);
  if (sampled == 0) return 0;
  // The sample uses the layer's own equality, so Int64 1 and Float64 1.0 count as two keys here as
  // they do in the layer.
  hashing::FlatHashSet<Value, LayerKeyHash, LayerKeyEq> seen;
  seen.reserve(sampled);
  std::size_t present = 0;
  for (std::size_t i = 0; i < sampled; ++i) {
    // With 4096 members the step is 4, reading members 0, 4, 8 and so on; with 1024 or fewer every
    // member is read once.
    auto value = read(members[i * members.size() / sampled]);
    if (!value) continue;
    ++present;
    seen.insert(std::move(*value));
  }
  // With 1024 values present, 400 distinct ones give 800 < 1024 and no reservation. The scaling
  // below divides by the members sampled, not by the values present, so missing values lower the
  // estimate: 10,000 members with 512 distinct values in 1024 samples give 5,000.
  if (seen.size() * 2 < present) return 0;
  return members.size() * seen.size() / sampled;
}

}  // namespace

InternedPropertyKey intern_property_key(DirGraph& graph, std::string_view node_type, std::string_view property) {
  // The key carries the resolved name, not the one asked for, because node_property_by_key
  // recognizes title, id and name by that text. Interning may add to the graph, so this step needs
  // write access and comes before any shared reading; it must also precede the move of the text.
  std::string text(resolve_field_alias(graph, node_type, property));
  const InternedKey key = graph_intern(graph, text);
  return InternedPropertyKey{std::move(text), key};
}

std::optional<Value> node_property_by_key(const DirGraph& graph, const InternedPropertyKey& key, NodeIndex node) {
  auto view = storage::storage_node_view(graph_backend(graph), node);
  if (!view) return std::nullopt;
  // Title and id are read from the node's own fields before the properties are looked at. For name
  // the order is reversed: a stored property wins, and the title stands in only when there is none
  // and the title is not Null.
  if (key.text == "title") return std::move(storage::node_view_title(*view)).into_owned();
  if (key.text == "id") return std::move(storage::node_view_id(*view)).into_owned();
  if (auto value = storage::node_properties_get(*view, key.key)) return value;
  if (key.text != "name") return std::nullopt;
  auto title = std::move(storage::node_view_title(*view)).into_owned();
  if (!title || title->is_null()) return std::nullopt;
  return title;
}

std::optional<std::string> resolve_indexed_property_name(const DirGraph& graph, std::string_view node_type,
                                                         std::string_view property) {
  const std::string_view canonical = resolve_field_alias(graph, node_type, property);
  if (names_node_type(canonical)) return std::nullopt;
  // Indexes on the two spellings of an aliased field are built from the same values, since both
  // resolve to one name when read, so either can serve. The spelling asked for is tried first, and
  // the name returned is the one the index is keyed by.
  if (has_equality_index(graph, node_type, property)) return std::string(property);
  auto counterpart = alias_counterpart(graph, node_type, property, canonical);
  if (counterpart && has_equality_index(graph, node_type, *counterpart)) return counterpart;
  return std::nullopt;
}

bool has_equality_index(const DirGraph& graph, std::string_view type, std::string_view property) {
  const GraphIndexes& indexes = DirGraphBuilder::indexes(graph);
  // The name is matched as written; following aliases is left to resolve_indexed_property_name.
  const PropertyIndexKey key{std::string(type), std::string(property)};
  return indexes.property_indices.contains(key) || indexes.persisted_equality.contains(key);
}

bool has_property_index(const DirGraph& graph, std::string_view node_type, std::string_view property) {
  // A disk graph's index served from its persisted bundle counts like a built one.
  return resolve_indexed_property_name(graph, node_type, property).has_value();
}

bool type_has_any_index(const DirGraph& graph, std::string_view node_type) {
  // Equality, persisted, range and composite indexes count; an index behind a uniqueness
  // constraint does not.
  const auto of_type = [&](const auto& entry) { return entry.first.node_type == node_type; };
  return std::any_of(DirGraphBuilder::indexes(graph).property_indices.begin(),
                     DirGraphBuilder::indexes(graph).property_indices.end(), of_type) ||
         std::any_of(DirGraphBuilder::indexes(graph).persisted_equality.begin(),
                     DirGraphBuilder::indexes(graph).persisted_equality.end(), of_type) ||
         std::any_of(DirGraphBuilder::indexes(graph).range_indices.begin(),
                     DirGraphBuilder::indexes(graph).range_indices.end(), of_type) ||
         std::any_of(DirGraphBuilder::indexes(graph).composite_indices.begin(),
                     DirGraphBuilder::indexes(graph).composite_indices.end(), of_type);
}

std::vector<std::string> indexed_names_for_property(const DirGraph& graph, std::string_view node_type,
                                                    std::string_view canonical) {
  // Without any alias in the graph the canonical name is the only spelling, so the tables need not
  // be walked. It is returned whether or not an index exists on it, and the longer path below adds
  // it on the same terms.
  if (graph_id_field_aliases(graph)->empty() && graph_title_field_aliases(graph)->empty())
    return {std::string(canonical)};
  std::vector<std::string> names;
  for (std::string& name : graph_indexed_properties_of_type(graph, node_type)) {
    if (resolve_field_alias(graph, node_type, name) == canonical) names.push_back(std::move(name));
  }
  if (std::find(names.begin(), names.end(), canonical) == names.end()) names.emplace_back(canonical);
  return names;
}

// None means that the index cannot settle the question and the caller has to find the nodes
// another way; an empty list means that the index was consulted and holds no match.
std::optional<NodeList> equality_index_lookup(const DirGraph& graph, std::string_view node_type,
                                              std::string_view property, const Value& value) {
  auto name = resolve_indexed_property_name(graph, node_type, property);
  if (!name) return std::nullopt;
  auto keys = equality_lookup_keys(value);
  if (!keys) return std::nullopt;
  const PropertyIndexKey index_key{std::string(node_type), std::move(*name)};
  auto found = DirGraphBuilder::indexes(graph).property_indices.find(index_key);
  // The name resolved to an index in one of the two tables, so a pair not among the built ones is
  // served by its persisted index.
  if (found == DirGraphBuilder::indexes(graph).property_indices.end())
    return persisted_equality_lookup(graph, index_key, value);
  const LayeredIndex& index = found->second;
  // When the index holds no date-like text, this check visits every key, so a date lookup costs a
  // walk of the index and not just a few probes.
  if (is_date_time_value(value) && holds_date_like_text(index)) return std::nullopt;
  // At most a handful of probe keys: find their lists first so that the answer is allocated once.
  absl::InlinedVector<const NodeList*, 8> found_lists;
  std::size_t total = 0;
  // One value may be stored under several equal keys, such as Int64 1 and Float64 1.0, so the
  // lists of all the probes are joined. The pointers stay good because nothing changes the index
  // in between.
  for (const Value& key : *keys) {
    if (const NodeList* list = index.get(key)) {
      found_lists.push_back(list);
      total += list->size();
    }
  }
  NodeList nodes;
  nodes.reserve(total);
  for (const NodeList* list : found_lists) nodes.insert(nodes.end(), list->begin(), list->end());
  dedup_node_ids(nodes);
  return nodes;
}

std::optional<NodeList> prefix_index_lookup(const DirGraph& graph, std::string_view node_type,
                                            std::string_view property, std::string_view prefix) {
  auto name = resolve_indexed_property_name(graph, node_type, property);
  if (!name) return std::nullopt;
  const PropertyIndexKey index_key{std::string(node_type), std::move(*name)};
  // A built equality index is hashed and has no key order to search by prefix, so only a persisted
  // index answers. Once a pair has been built, prefix lookups on it give none.
  if (DirGraphBuilder::indexes(graph).property_indices.contains(index_key)) return std::nullopt;
  return persisted_prefix_lookup(graph, index_key, prefix);
}

std::uint64_t build_equality_index(DirGraph& graph, std::string_view node_type, std::string_view property) {
  // Deferred indexes are made first, because refresh_index_keys leaves the catalog alone while
  // builds are deferred and would not record the index added here.
  leave_deferred_index_state(graph);
  const InternedPropertyKey key = intern_property_key(graph, node_type, property);
  EqualityLayer layer;
  const DirGraph& source = graph;
  const auto view = storage::disk::type_indices_get(graph_type_indices(source), node_type);
  // An unknown type has no members, yet its empty index is still stored and counts as existing.
  const std::vector<std::uint32_t> members =
      view ? storage::disk::type_indices_view_to_vec(*view) : std::vector<std::uint32_t>{};
  const auto read = [&](NodeIndex node) { return node_property_by_key(source, key, node); };
  layer.reserve(expected_distinct_keys(members, read));
  // On a memory graph reading a property is a plain read of shared records; other backends read one by one.
  const unsigned threads = storage::storage_records_shared_in_place(graph_backend(source)) ? parallel::available_parallelism() : 1;
  // The two placing callbacks touch the layer without a lock, so only the reads may be spread over
  // threads. Reads go through the const graph and a key interned beforehand, so they change
  // nothing.
  read_members_then_place<std::optional<Value>>(
      members, threads, read,
      [&](const std::optional<Value>& value) {
        if (value) layer.prefetch(*value);
      },
      [&](std::optional<Value>& value, NodeIndex node) {
        if (value) slot_list(layer[std::move(*value)]).push_back(node);
      });
  // The count is of distinct keys, not nodes: the values 1, 1 and 2 give 2. It is taken before the
  // layer is moved away.
  const std::uint64_t count = layer.size();
  PropertyIndexKey index_key{std::string(node_type), std::string(property)};
  // The pair must not stay in both tables: lookups prefer the built index, and refresh_index_keys
  // joins the keys of both without removing repeats.
  DirGraphBuilder::indexes(graph).persisted_equality.erase(index_key);
  DirGraphBuilder::indexes(graph).property_indices.insert_or_assign(std::move(index_key),
                                                                    LayeredIndex(std::move(layer)));
  return count;
}

std::uint64_t build_range_index(DirGraph& graph, std::string_view type, std::string_view property) {
  GraphIndexes& indexes = DirGraphBuilder::indexes(graph);
  leave_deferred_index_state(graph);
  const InternedPropertyKey key = intern_property_key(graph, type, property);
  RangeLayer layer;
  for_each_node_of_type(graph, type, [&](NodeIndex node) {
    // A node without a value gets no entry, so the index cannot be used to find the nodes that
    // lack the property.
    if (auto value = node_property_by_key(graph, key, node)) slot_list(layer[std::move(*value)]).push_back(node);
  });
  const std::uint64_t count = layer.size();
  indexes.range_indices.insert_or_assign(PropertyIndexKey{std::string(type), std::string(property)},
                                        RangeIndex(std::move(layer)));
  return count;
}

std::uint64_t build_composite_index(DirGraph& graph, std::string_view node_type,
                                    std::span<const std::string> properties) {
  leave_deferred_index_state(graph);
  CompositeIndexKey index_key = composite_key(std::string(node_type), {properties.begin(), properties.end()});
  // The names come from the index key, not from the caller, so the values stand in the order
  // lookups use: declared as b, a, a node with a = 1 and b = 2 is filed under [1, 2].
  const std::vector<InternedPropertyKey> keys = intern_all(graph, node_type, index_key.properties);
  CompositeLayer layer;
  for_each_node_of_type(graph, node_type, [&](NodeIndex node) {
    if (auto values = composite_values(graph, keys, node)) slot_list(layer[std::move(*values)]).push_back(node);
  });
  const std::uint64_t count = layer.size();
  DirGraphBuilder::indexes(graph).composite_indices.insert_or_assign(std::move(index_key),
                                                                     CompositeIndex(std::move(layer)));
  return count;
}

UniqueValueIndex build_unique_index(DirGraph& graph, std::string_view node_type,
                                    std::span<const std::string> properties) {
  const std::vector<InternedPropertyKey> keys = intern_all(graph, node_type, properties);
  UniqueValueIndex index;
  for_each_node_of_type(graph, node_type, [&](NodeIndex node) {
    // When several nodes share a value list, the first one walked keeps the entry and later ones
    // are passed over without a report. The index is returned, not stored; the caller puts it in
    // the table.
    if (auto values = composite_values(graph, keys, node)) index.try_emplace(std::move(*values), node);
  });
  return index;
}

void build_type_indexes(DirGraph& graph, std::string_view node_type) {
  // A persisted index the batch made stale is built from the nodes like the others; one whose pair the batch
  // did not write still describes the nodes, and is kept so that the next save shares its files.
  auto equality = keys_of_type(DirGraphBuilder::indexes(graph).property_indices, node_type);
  for (PropertyIndexKey& key : keys_of_type(DirGraphBuilder::indexes(graph).persisted_equality, node_type)) {
    if (!persisted_equality_is_fresh(graph, key)) equality.push_back(std::move(key));
  }
  const auto range = keys_of_type(DirGraphBuilder::indexes(graph).range_indices, node_type);
  const auto composite = keys_of_type(DirGraphBuilder::indexes(graph).composite_indices, node_type);
  const auto unique = keys_of_type(DirGraphBuilder::indexes(graph).unique_indices, node_type);
  for (const PropertyIndexKey& key : equality) build_equality_index(graph, key.node_type, key.property);
  for (const PropertyIndexKey& key : range) build_range_index(graph, key.node_type, key.property);
  for (const CompositeIndexKey& key : composite) build_composite_index(graph, key.node_type, key.properties);
  for (const CompositeIndexKey& key : unique) {
    DirGraphBuilder::indexes(graph).unique_indices.insert_or_assign(
        key, build_unique_index(graph, key.node_type, key.properties));
  }
}

template <typename Key>
void sort_unique(std::vector<Key>& keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

void normalize_index_key_lists(DirGraph& graph) {
  // Property names are sorted within each key first, so that the lists b, a and a, b of one type
  // become equal and collapse into one key below.
  for (CompositeIndexKey& key : DirGraphBuilder::catalog(graph).composite_index_keys)
    std::sort(key.properties.begin(), key.properties.end());
  for (CompositeIndexKey& key : DirGraphBuilder::catalog(graph).unique_constraint_keys)
    std::sort(key.properties.begin(), key.properties.end());
  sort_unique(DirGraphBuilder::catalog(graph).property_index_keys);
  sort_unique(DirGraphBuilder::catalog(graph).composite_index_keys);
  sort_unique(DirGraphBuilder::catalog(graph).range_index_keys);
  sort_unique(DirGraphBuilder::catalog(graph).unique_constraint_keys);
  // From here on the catalog's lists stand for indexes not yet built, until
  // leave_deferred_index_state makes them.
  DirGraphBuilder::indexes(graph).defer_index_builds = true;
}

void leave_deferred_index_state(DirGraph& graph) {
  if (!DirGraphBuilder::indexes(graph).defer_index_builds) return;
  // The flag is cleared before the rebuild because each build calls this function again; with the
  // flag still set the calls would never end.
  DirGraphBuilder::indexes(graph).defer_index_builds = false;
  rebuild_deferred_indexes(graph);
}

void rebuild_deferred_indexes(DirGraph& graph) {
  // Each loop runs over a copy of its key list, so nothing a build does to the catalog can disturb
  // the walk.
  for (const PropertyIndexKey& key : std::vector(DirGraphBuilder::catalog(graph).property_index_keys)) {
    // One served from its persisted bundle needs no build.
    if (DirGraphBuilder::indexes(graph).persisted_equality.contains(key)) continue;
    build_equality_index(graph, key.node_type, key.property);
  }
  for (const PropertyIndexKey& key : std::vector(DirGraphBuilder::catalog(graph).range_index_keys)) {
    build_range_index(graph, key.node_type, key.property);
  }
  for (const CompositeIndexKey& key : std::vector(DirGraphBuilder::catalog(graph).composite_index_keys)) {
    build_composite_index(graph, key.node_type, key.properties);
  }
  for (const CompositeIndexKey& key : std::vector(DirGraphBuilder::catalog(graph).unique_constraint_keys)) {
    DirGraphBuilder::indexes(graph).unique_indices.insert_or_assign(
        key, build_unique_index(graph, key.node_type, key.properties));
  }
}

bool drop_composite_index(DirGraph& graph, std::string_view type, std::span<const std::string> properties) {
  GraphIndexes& indexes = DirGraphBuilder::indexes(graph);
  // An index that is declared but still deferred is not in the table yet; making it first lets the
  // erase find it.
  leave_deferred_index_state(graph);
  if (indexes.composite_indices.erase(composite_key(std::string(type), {properties.begin(), properties.end()})) == 0) {
    return false;
  }
  // Only a drop that removed something is captured, with the names in the caller's order.
  capture_index_declaration(graph, type, properties, false, storage::IndexDeclarationKind::Composite);
  return true;
}

void refresh_index_keys(DirGraph& graph) {
  GraphIndexes& indexes = DirGraphBuilder::indexes(graph);
  Catalog& catalog = DirGraphBuilder::catalog(graph);
  // While builds are deferred the tables may lack indexes the catalog declares, and copying their
  // keys over it would lose those declarations.
  if (indexes.defer_index_builds) return;
  catalog.property_index_keys = sorted_keys(indexes.property_indices);
  for (const auto& [key, index] : indexes.persisted_equality) catalog.property_index_keys.push_back(key);
  // The persisted keys were appended behind a sorted list, so the whole is sorted again.
  std::sort(catalog.property_index_keys.begin(), catalog.property_index_keys.end());
  catalog.composite_index_keys = sorted_keys(indexes.composite_indices);
  catalog.range_index_keys = sorted_keys(indexes.range_indices);
  catalog.unique_constraint_keys = sorted_keys(indexes.unique_indices);
}

}  // namespace tessel::graph::dir_graph
