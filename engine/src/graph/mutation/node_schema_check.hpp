#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/prop_map.hpp"
#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/type_metadata.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/schema/schema_definition.hpp"

namespace tessel::graph::mutation {

using NodeSchemas = std::map<std::string, schema::NodeSchemaDefinition, std::less<>>;
// Whether a property is declared for a type by some other means (the valid-time bounds of its labels).
using ExtraDeclaration = std::function<bool(std::string_view node_type, std::string_view property)>;

// " Did you mean '{}'?" with the candidate closest to the target (optimal string alignment over characters),
// when one lies within max(characters, 3) / 3 edits; the first of equally close candidates wins; a
// candidate equal to the target is never offered. Empty otherwise.
std::string did_you_mean_hint(std::string_view target, std::span<const std::string> candidates);

// The lower-case type name of a value kind as schema messages name what they found ("integer", "float", ...).
std::string_view value_kind_type_name(datatypes::ValueKind kind) noexcept;

// The form schema messages give a declared type: "string", "integer", "float", "boolean", "datetime",
// "point"; any other name as it was declared.
std::string canonical_declared_type(std::string_view declared);

// Whether the type's node schema (or the extra test) declares the property.
bool property_declared_in_schema(std::string_view node_type, std::string_view property, const NodeSchemas* schemas,
                                 const ExtraDeclaration& extra);

// The check a locked schema runs on a node before CREATE writes it: a known type, properties of the
// recorded dtypes (or declared by the schema), and the schema's required fields. None when the node passes,
// else the first violation's message.
std::optional<std::string> validate_node_against_schema(std::string_view node_type, const datatypes::PropMap& properties,
                                                        const dir_graph::NodeTypeMetadata& metadata,
                                                        const NodeSchemas* schemas, const ExtraDeclaration& extra);

// Registers the type name and every property name in the graph's interner and answers the type's key with
// the node's (key, value) pairs in the map's order. A name colliding with another name's key is a fault.
std::pair<storage::InternedKey, std::vector<std::pair<storage::InternedKey, datatypes::Value>>> intern_node_row(
    storage::StringInterner& interner, std::string_view node_type, datatypes::PropMap properties);

// Whether the graph's schema declares the connection type with automatic timestamps.
bool schema_auto_timestamp(const dir_graph::DirGraph& graph, std::string_view connection_type);

}  // namespace tessel::graph::mutation
