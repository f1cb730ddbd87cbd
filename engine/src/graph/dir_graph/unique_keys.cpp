/*
 * Keeps a graph's uniqueness keys and required-property declarations consistent while data and
 * schema change. A uniqueness key lives in two places that are changed together, the value index
 * that maps a tuple to its owning node and the catalog's declared key list, while keys declared
 * through DDL are also noted in a set of their own. Installing a key scans the type's nodes and
 * registers the result only when no tuple repeats. For a property write, the node's entries are
 * gathered before the write and again after it, because they are read from its current values, and
 * both lists then go to move_unique_keys. The lookups at the end read the same catalog and
 * indexes.
 */
#include "graph/dir_graph/unique_keys.hpp"

#include <algorithm>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/type_walk.hpp"
#include "graph/storage/change_record_list.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::schema {

using dir_graph::DirGraphBuilder;
namespace {

using datatypes::Value;

// The canonical form in which two property lists compare as sets: ("b","a","b") sorts to
// ("a","b","b") and is cut to ("a","b"). The sort must come first, as std::unique only drops
// neighbouring repeats.
std::vector<std::string> sorted_unique(std::span<const std::string> properties) {
  std::vector<std::string> out(properties.begin(), properties.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The DDL set is keyed by sorted properties, whereas a registered index keeps the order it was
// installed with, so DDL lookups have to go through this key and index lookups must not.
CompositeIndexKey ddl_key(std::string_view node_type, std::span<const std::string> properties) {
  return CompositeIndexKey{std::string(node_type), sorted_unique(properties)};
}

// Null both without a schema and for a type it does not declare. The pointer leads into the
// schema's own map, so it must not outlive a change to that entry.
const NodeSchemaDefinition* node_schema(const std::optional<SchemaDefinition>& schema, std::string_view type) {
  if (!schema) return nullptr;
  const auto found = schema->node_schemas.find(type);
  return found == schema->node_schemas.end() ? nullptr : &found->second;
}

// Drops the registered key's index and every equal entry of the declared key list.
void drop_registered_key(DirGraph& graph, const CompositeIndexKey& key) {
  // Callers pass a reference to the key inside the index map. The first erase destroys that key,
  // so the second needs a copy of its own.
  const CompositeIndexKey copy = key;
  DirGraphBuilder::indexes(graph).unique_indices.erase(copy);
  std::erase(DirGraphBuilder::catalog(graph).unique_constraint_keys, copy);
}

// The checked names of a key's properties, resolved through the type's aliases. The resolved texts live in
// `texts`, which the names borrow.
std::expected<std::vector<storage::PropertyName>, error::InternerCollision> checked_names(
    const DirGraph& graph, std::string_view node_type, std::span<const std::string> properties,
    std::vector<std::string>& texts) {
  texts.clear();
  texts.reserve(properties.size());
  for (const std::string& property : properties) {
    texts.emplace_back(dir_graph::resolve_field_alias(graph, node_type, property));
  }
  // Names are made only once `texts` is complete: a string added later could move the earlier ones
  // and leave names that borrow them dangling.
  std::vector<storage::PropertyName> names;
  names.reserve(texts.size());
  for (const std::string& text : texts) {
    auto name = storage::property_name(graph_interner(graph), text);
    if (!name) return std::unexpected(name.error());
    names.push_back(*name);
  }
  return names;
}

// Treats an absent value and a stored Null alike, which is what keeps a node with either of them
// out of a uniqueness index.
std::optional<Value> read_present(const storage::NodeProperties& view, const storage::PropertyName& name) {
  auto value = std::move(storage::node_properties_field_by_name(view, name)).into_owned();
  if (!value || value->is_null()) return std::nullopt;
  return value;
}

}  // namespace

// The two layers of the result differ: the outer error is a name collision, while an empty inner
// optional is a successful read that found no value, also returned for a node without a view.
std::expected<std::optional<Value>, error::InternerCollision> read_checked_property(const DirGraph& graph,
                                                                                        std::string_view node_type,
                                                                                        std::string_view property,
                                                                                        NodeIndex node) {
  const std::string_view resolved = dir_graph::resolve_field_alias(graph, node_type, property);
  auto name = storage::property_name(graph_interner(graph), resolved);
  if (!name) return std::unexpected(name.error());
  auto view = storage::storage_node_view(graph_backend(graph), node);
  if (!view) return std::optional<Value>();
  return read_present(*view, *name);
}

// Property names are resolved once before the walk, so a collision ends the build before any node
// is read. The graph is not changed; registering the result is left to install_unique_index.
std::expected<UniqueIndexBuild, error::InternerCollision> build_unique_index(
    const DirGraph& graph, std::string_view node_type, std::span<const std::string> properties) {
  std::vector<std::string> texts;
  auto names = checked_names(graph, node_type, properties, texts);
  if (!names) return std::unexpected(names.error());
  UniqueIndexBuild build;
  dir_graph::for_each_node_of_type(graph, node_type, [&](NodeIndex node) {
    auto view = storage::storage_node_view(graph_backend(graph), node);
    if (!view) return;
    std::vector<Value> tuple;
    tuple.reserve(names->size());
    for (const storage::PropertyName& name : *names) {
      auto value = read_present(*view, name);
      // Leaves the visit of this node alone: one missing part keeps its whole tuple out of the
      // index, and the walk goes on.
      if (!value) return;
      tuple.push_back(std::move(*value));
    }
    // The first node in type-index order stays the owner, and each later one adds to the count:
    // three nodes holding "A" give one entry, two duplicates and the example ("A").
    auto [at, inserted] = build.index.try_emplace(std::move(tuple), node);
    if (inserted) return;
    ++build.duplicates;
    // An empty example stands for none taken yet, which relies on the key having at least one
    // property.
    if (build.example.empty()) build.example = at->first;
  });
  return build;
}

// Registered keys keep their declared order, so each candidate of the type is normalised and
// compared instead of looked up directly. The returned pointers lead into the index map and end
// with the entry.
std::optional<std::pair<const CompositeIndexKey*, const UniqueValueIndex*>> find_unique_index(
    const DirGraph& graph, std::string_view node_type, std::span<const std::string> properties) {
  const std::vector<std::string> wanted = sorted_unique(properties);
  for (const auto& [key, index] : DirGraphBuilder::indexes(graph).unique_indices) {
    if (key.node_type == node_type && sorted_unique(key.properties) == wanted) return std::pair(&key, &index);
  }
  return std::nullopt;
}

std::expected<void, ConstraintRefusal> install_unique_index(DirGraph& graph, std::string_view node_type,
                                                            std::span<const std::string> properties) {
  // While index builds are deferred, the declared list rather than the index map tells which keys
  // exist (see unique_key_declarations), so that state is left before the map is searched or
  // changed.
  dir_graph::leave_deferred_index_state(graph);
  const auto violation = [&](ConstraintKind kind, std::uint64_t count, std::vector<Value> example) {
    return ConstraintRefusal{ConstraintViolationRecord{std::string(node_type),
                                                       {properties.begin(), properties.end()},
                                                       DuplicatesInData{std::move(example), count},
                                                       ConstraintEntity::Node, kind}};
  };
  // Refused before any data is read, hence the zero count and the empty example.
  if (properties.empty()) return std::unexpected(violation(ConstraintKind::Unique, 0, {}));
  // The match is by set, so a key registered as ("a","b") is removed when ("b","a") is installed;
  // otherwise both spellings would stay registered side by side.
  if (auto registered = find_unique_index(graph, node_type, properties)) drop_registered_key(graph, *registered->first);
  auto build = schema::build_unique_index(graph, node_type, properties);
  if (!build) return std::unexpected(ConstraintRefusal{build.error()});
  if (build->duplicates != 0) {
    return std::unexpected(
        violation(key_constraint_kind(graph, node_type, properties), build->duplicates, std::move(build->example)));
  }
  // The caller's property order is kept, and tuples were built in that order too. Entries used for
  // registering must spell the properties the same way, which node_unique_key_entries ensures by
  // copying them from the key.
  CompositeIndexKey key{std::string(node_type), {properties.begin(), properties.end()}};
  // The index map takes a copy of the key first; only then may the key be moved into the declared
  // list.
  DirGraphBuilder::indexes(graph).unique_indices.insert_or_assign(key, std::move(build->index));
  DirGraphBuilder::catalog(graph).unique_constraint_keys.push_back(std::move(key));
  return {};
}

// The DDL declaration goes even when no index is registered, so false speaks of the index alone.
bool drop_unique_key(DirGraph& graph, std::string_view node_type, std::span<const std::string> properties) {
  dir_graph::leave_deferred_index_state(graph);
  DirGraphBuilder::catalog(graph).ddl_unique_constraints.erase(ddl_key(node_type, properties));
  auto registered = find_unique_index(graph, node_type, properties);
  if (!registered) return false;
  drop_registered_key(graph, *registered->first);
  return true;
}

// A key can be wanted by the schema and by DDL at once; while DDL still declares it, the schema
// giving it up changes nothing.
void release_schema_key(DirGraph& graph, std::string_view node_type, std::span<const std::string> properties) {
  if (DirGraphBuilder::catalog(graph).ddl_unique_constraints.contains(ddl_key(node_type, properties))) return;
  drop_unique_key(graph, node_type, properties);
}

void declare_schema_required(DirGraph& graph, std::string_view node_type, std::string_view property) {
  if (!DirGraphBuilder::catalog(graph).schema_definition) DirGraphBuilder::catalog(graph).schema_definition.emplace();
  auto& nodes = DirGraphBuilder::catalog(graph).schema_definition->node_schemas;
  auto found = nodes.find(node_type);
  if (found == nodes.end()) found = nodes.emplace(std::string(node_type), NodeSchemaDefinition{}).first;
  std::vector<std::string>& required = found->second.required_fields;
  // Appended without looking for it first; the sort and unique below remove a repeat, so declaring
  // a property twice leaves one entry.
  required.emplace_back(property);
  std::sort(required.begin(), required.end());
  required.erase(std::unique(required.begin(), required.end()), required.end());
}

// The DDL record is erased first, whatever the schema says. Only `required_fields` is edited, so a
// primary key still counts as required in node_schema_required_properties.
bool drop_not_null(DirGraph& graph, std::string_view node_type, std::string_view property) {
  DirGraphBuilder::catalog(graph).ddl_not_null_constraints.erase(
      std::pair(std::string(node_type), std::string(property)));
  if (!DirGraphBuilder::catalog(graph).schema_definition) return false;
  auto found = DirGraphBuilder::catalog(graph).schema_definition->node_schemas.find(node_type);
  if (found == DirGraphBuilder::catalog(graph).schema_definition->node_schemas.end()) return false;
  return std::erase(found->second.required_fields, property) > 0;
}

void unique_indexes_register_node(DirGraph& graph, std::span<const UniqueKeyEntry> entries, NodeIndex node) {
  if (DirGraphBuilder::indexes(graph).unique_indices.empty()) return;
  for (const UniqueKeyEntry& entry : entries) {
    auto index =
        DirGraphBuilder::indexes(graph).unique_indices.find(CompositeIndexKey{entry.node_type, entry.properties});
    // An entry whose type and properties, order included, match no installed key is passed over.
    if (index == DirGraphBuilder::indexes(graph).unique_indices.end()) continue;
    const auto owned = index->second.find(entry.values);
    // The node owns the tuple already, so nothing is journalled or written.
    if (owned != index->second.end() && owned->second == node) continue;
    // Journalled before the key is taken: undoing a taking that did not happen leaves the key as it is.
    if (storage::ChangeRecordList* list = storage::storage_change_records_mut(graph_backend_for_write(graph))) {
      const storage::UniqueEntryRef ref{entry.node_type, entry.properties, entry.values};
      // A takeover leaves two records: if node 7 owns ("A") and node 9 takes it, the removal from
      // 7 is pushed, then the write for 9, and the map ends with 9.
      if (owned != index->second.end()) storage::push_removal_change_record(*list, ref, owned->second, 0);
      storage::push_write_change_record(*list, ref, node, true);
    }
    index->second.insert_or_assign(entry.values, node);
  }
}

void unique_indexes_unregister_node(DirGraph& graph, std::span<const UniqueKeyEntry> entries, NodeIndex node) {
  if (DirGraphBuilder::indexes(graph).unique_indices.empty()) return;
  for (const UniqueKeyEntry& entry : entries) {
    auto index =
        DirGraphBuilder::indexes(graph).unique_indices.find(CompositeIndexKey{entry.node_type, entry.properties});
    if (index == DirGraphBuilder::indexes(graph).unique_indices.end()) continue;
    auto owned = index->second.find(entry.values);
    // A tuple that has since passed to another node is left alone, so a stale entry cannot take
    // away the present owner's key.
    if (owned == index->second.end() || owned->second != node) continue;
    if (storage::ChangeRecordList* list = storage::storage_change_records_mut(graph_backend_for_write(graph))) {
      storage::push_removal_change_record(*list, storage::UniqueEntryRef{entry.node_type, entry.properties, entry.values},
                                          node, 0);
    }
    index->second.erase(owned);
  }
}

void move_unique_keys(DirGraph& graph, std::span<const UniqueKeyEntry> old_entries,
                      std::span<const UniqueKeyEntry> new_entries, NodeIndex node) {
  // Unregistering has to come first. With ("A") in both lists, registering first would find the
  // node already the owner and do nothing, and unregistering would then erase the tuple, leaving
  // the node without its key.
  unique_indexes_unregister_node(graph, old_entries, node);
  unique_indexes_register_node(graph, new_entries, node);
}

// With keys (a) and (a, b) on a node where a is 1 and b is missing, the result is the single entry
// (a) holding 1. A name collision ends the whole gathering with its error.
std::expected<std::vector<UniqueKeyEntry>, error::InternerCollision> node_unique_key_entries(
    const DirGraph& graph, std::string_view node_type, NodeIndex node) {
  std::vector<UniqueKeyEntry> entries;
  if (DirGraphBuilder::indexes(graph).unique_indices.empty()) return entries;
  // Each distinct property is read once, however many keys name it.
  std::vector<std::pair<std::string, std::optional<Value>>> read;
  for (const auto& [key, index] : DirGraphBuilder::indexes(graph).unique_indices) {
    if (key.node_type != node_type) continue;
    UniqueKeyEntry entry{key.node_type, key.properties, {}};
    bool complete = true;
    for (const std::string& property : key.properties) {
      auto known = std::find_if(read.begin(), read.end(), [&](const auto& p) { return p.first == property; });
      if (known == read.end()) {
        auto value = read_checked_property(graph, node_type, property, node);
        if (!value) return std::unexpected(value.error());
        // Missing values are remembered as well, so a property without a value is not read again
        // for the next key.
        read.emplace_back(property, std::move(*value));
        // The append may have moved the vector's elements, so the iterator is taken anew.
        known = read.end() - 1;
      }
      if (!known->second) {
        complete = false;
        break;
      }
      // Copied, not moved, because another key may name the same property.
      entry.values.push_back(*known->second);
    }
    if (complete) entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> node_schema_required_properties(const std::optional<SchemaDefinition>& schema,
                                                         std::string_view node_type) {
  const NodeSchemaDefinition* node = node_schema(schema, node_type);
  if (node == nullptr) return {};
  std::vector<std::string> out = node->required_fields;
  if (node->primary_key && std::find(out.begin(), out.end(), *node->primary_key) == out.end()) {
    out.push_back(*node->primary_key);
  }
  return out;
}

// Unlike node_schema_required_properties this leaves out the primary key and borrows the schema's
// own list, so the span must not be kept across a change to it.
std::span<const std::string> node_schema_required_fields(const std::optional<SchemaDefinition>& schema,
                                                         std::string_view node_type) {
  const NodeSchemaDefinition* node = node_schema(schema, node_type);
  if (node == nullptr) return {};
  return node->required_fields;
}

ConstraintKind key_constraint_kind(const DirGraph& graph, std::string_view node_type,
                                   std::span<const std::string> properties) {
  const NodeSchemaDefinition* node = node_schema(DirGraphBuilder::catalog(graph).schema_definition, node_type);
  if (node == nullptr) return ConstraintKind::Unique;
  // A type without a primary key never matches here, as an empty optional is unequal to any
  // string.
  if (properties.size() == 1 && node->primary_key == properties[0]) return ConstraintKind::NodeKey;
  const std::vector<std::string> required =
      node_schema_required_properties(DirGraphBuilder::catalog(graph).schema_definition, node_type);
  // An empty property list would pass the all_of test below vacuously, so it is settled here.
  if (properties.empty() || required.empty()) return ConstraintKind::Unique;
  const bool all_required = std::all_of(properties.begin(), properties.end(), [&](const std::string& p) {
    return std::find(required.begin(), required.end(), p) != required.end();
  });
  // With a required and id as primary key, (a, id) is a NodeKey, while (a, b) is Unique because b
  // is not required.
  return all_required ? ConstraintKind::NodeKey : ConstraintKind::Unique;
}

std::vector<CompositeIndexKey> unique_key_declarations(const DirGraph& graph) {
  std::vector<CompositeIndexKey> keys;
  if (DirGraphBuilder::indexes(graph).defer_index_builds) {
    keys = DirGraphBuilder::catalog(graph).unique_constraint_keys;
  } else {
    for (const auto& [key, index] : DirGraphBuilder::indexes(graph).unique_indices) keys.push_back(key);
  }
  // Sorting makes the listing independent of where the keys came from and of the order they were
  // declared in.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The type is matched against the text before the first separator: for "Person", separator, "age"
// the separator is at 6, so characters 0 to 5 are the type and the property starts at 7. The shape
// pointers borrow from the catalog.
std::vector<std::pair<std::string, const tables::PropertyShape*>> property_shapes_of_type(const DirGraph& graph,
                                                                                          std::string_view node_type) {
  std::vector<std::pair<std::string, const tables::PropertyShape*>> out;
  for (const auto& [key, shape] : DirGraphBuilder::catalog(graph).property_shapes) {
    const std::size_t separator = key.find(tables::kShapeKeySeparator);
    if (separator == std::string::npos) continue;
    if (std::string_view(key).substr(0, separator) != node_type) continue;
    out.emplace_back(key.substr(separator + 1), &shape);
  }
  return out;
}

const tables::PropertyShape* property_shape(const DirGraph& graph, std::string_view node_type,
                                            std::string_view property) {
  const auto found =
      DirGraphBuilder::catalog(graph).property_shapes.find(tables::property_shape_key(node_type, property));
  return found == DirGraphBuilder::catalog(graph).property_shapes.end() ? nullptr : &found->second;
}

}  // namespace tessel::graph::schema
