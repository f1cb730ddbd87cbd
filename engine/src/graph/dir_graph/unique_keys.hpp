#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_indexes.hpp"
#include "graph/schema/constraint_refusal.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/tables/property_shape.hpp"

// The declarations a graph keeps beside its data and the operations through which they change: uniqueness
// keys with their value indexes, the NOT NULL bookkeeping of the schema, constraint names, and the lookups
// that enforcement, the writers and the listings ask.
namespace tessel::graph::schema {

using dir_graph::DirGraph;
using dir_graph::NodeIndex;
using dir_graph::UniqueValueIndex;

// One node's key under one uniqueness key: the key's type and properties and the node's values, none Null.
struct UniqueKeyEntry {
  std::string node_type;
  std::vector<std::string> properties;
  std::vector<datatypes::Value> values;
};

// A value index built over a type's current nodes: nodes lacking a value (or holding Null) are skipped, a
// tuple already owned keeps its first node and counts as a duplicate.
struct UniqueIndexBuild {
  UniqueValueIndex index;
  std::uint64_t duplicates = 0;
  std::vector<datatypes::Value> example;  // the first tuple found duplicated
};

std::expected<UniqueIndexBuild, error::InternerCollision> build_unique_index(const DirGraph& graph,
                                                                                 std::string_view node_type,
                                                                                 std::span<const std::string> properties);

// Builds and registers the uniqueness index of one key (replacing a registered key with the same set of
// properties). Refused for an empty property list and for data holding a duplicated tuple.
std::expected<void, ConstraintRefusal> install_unique_index(DirGraph& graph, std::string_view node_type,
                                                            std::span<const std::string> properties);
// Removes the key from the DDL unique set and drops its index; true when an index was dropped.
bool drop_unique_key(DirGraph& graph, std::string_view node_type, std::span<const std::string> properties);
// Drops the key's index unless a DDL UNIQUE constraint declares the key.
void release_schema_key(DirGraph& graph, std::string_view node_type, std::span<const std::string> properties);
// The registered key whose type is equal and whose set of properties is equal, with its index.
std::optional<std::pair<const CompositeIndexKey*, const UniqueValueIndex*>> find_unique_index(
    const DirGraph& graph, std::string_view node_type, std::span<const std::string> properties);

// Adds the property to the type's `required_fields` (creating the schema and the type's declaration when
// missing); the list is left sorted without repeats.
void declare_schema_required(DirGraph& graph, std::string_view node_type, std::string_view property);
// Removes the NOT NULL declaration; true when the schema had listed the property as required.
bool drop_not_null(DirGraph& graph, std::string_view node_type, std::string_view property);
// After a property write: unregisters the node from its old entries and registers it under the new ones.
void move_unique_keys(DirGraph& graph, std::span<const UniqueKeyEntry> old_entries,
                      std::span<const UniqueKeyEntry> new_entries, NodeIndex node);

// Maps each entry's tuple to the node, replacing a previous owner (entries of keys not installed are skipped).
// Both changes are journalled when the storage keeps a change-record list, so a rollback restores the owners.
void unique_indexes_register_node(DirGraph& graph, std::span<const UniqueKeyEntry> entries, NodeIndex node);
// Removes each entry's tuple where the node owns it.
void unique_indexes_unregister_node(DirGraph& graph, std::span<const UniqueKeyEntry> entries, NodeIndex node);
// The entries the node holds now under its type's installed keys (a key with a missing or Null value has none).
std::expected<std::vector<UniqueKeyEntry>, error::InternerCollision> node_unique_key_entries(
    const DirGraph& graph, std::string_view node_type, NodeIndex node);
// The node's value of a property as the checks read it: "id" and "title" (after the type's aliases) read the
// node's own fields; none when absent or Null; the collision when another name holds the property's key.
std::expected<std::optional<datatypes::Value>, error::InternerCollision> read_checked_property(
    const DirGraph& graph, std::string_view node_type, std::string_view property, NodeIndex node);

// ---- lookups ----
// The type's `required_fields` in stored order, then its primary key when not among them.
std::vector<std::string> node_schema_required_properties(const std::optional<SchemaDefinition>& schema,
                                                         std::string_view node_type);
// The type's `required_fields`; empty without a schema or a declaration of the type.
std::span<const std::string> node_schema_required_fields(const std::optional<SchemaDefinition>& schema,
                                                         std::string_view node_type);
// NodeKey when the key is the primary key or every property is required; Unique otherwise.
ConstraintKind key_constraint_kind(const DirGraph& graph, std::string_view node_type,
                                   std::span<const std::string> properties);
// Every uniqueness key, sorted (the declared list while index builds are deferred).
std::vector<CompositeIndexKey> unique_key_declarations(const DirGraph& graph);
// Every (property, shape) stored for the type, in key order.
std::vector<std::pair<std::string, const tables::PropertyShape*>> property_shapes_of_type(const DirGraph& graph,
                                                                                          std::string_view node_type);
const tables::PropertyShape* property_shape(const DirGraph& graph, std::string_view node_type,
                                            std::string_view property);

}  // namespace tessel::graph::schema
