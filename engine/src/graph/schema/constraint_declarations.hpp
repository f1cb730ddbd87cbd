#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/json/json_reader.hpp"
#include "codec/json/json_writer.hpp"
#include "graph/schema/index_keys.hpp"
#include "graph/schema/property_type.hpp"
#include "graph/schema/schema_fwd.hpp"

namespace tessel::graph::schema {

// Enumerations held in one byte (the ordinal) and persisted as the member's exact name.
enum class ConstraintKind : std::uint8_t { Unique, NotNull, NodeKey, PropertyType };
enum class ConstraintEntity : std::uint8_t { Node, Relationship };

std::string_view constraint_kind_member_name(ConstraintKind kind) noexcept;
std::string_view constraint_entity_member_name(ConstraintEntity entity) noexcept;
// "Boolean", "String", ..., "ZonedDateTime": the persisted name, not the DDL name.
std::string_view property_type_member_name(PropertyType type) noexcept;

// A constraint kept under its name, so that it can be dropped by that name.
struct NamedConstraint {
  ConstraintKind kind = ConstraintKind::Unique;
  ConstraintEntity entity = ConstraintEntity::Node;
  std::string node_type;  // the relationship type for a relationship constraint
  std::vector<std::string> properties;

  friend bool operator==(const NamedConstraint&, const NamedConstraint&) = default;
  // Reads the object of `constraint_names`; a name given twice keeps the later definition.
  static codec::json::JsonResult<std::map<std::string, NamedConstraint, std::less<>>> deserialize(
      codec::json::JsonReader& reader);
};

// The ten constraint and index-key containers of a graph's metadata record.
struct ConstraintDeclarations {
  std::vector<PropertyIndexKey> property_index_keys;
  std::vector<CompositeIndexKey> composite_index_keys;
  std::vector<PropertyIndexKey> range_index_keys;
  std::vector<CompositeIndexKey> unique_constraint_keys;
  ConstraintNames constraint_names;
  TypePropertyListSet ddl_unique_constraints;
  TypePropertySet ddl_not_null_constraints;
  PropertyTypeConstraints ddl_property_type_constraints;
  TypePropertySet rel_ddl_not_null_constraints;
  PropertyTypeConstraints rel_ddl_property_type_constraints;

  friend bool operator==(const ConstraintDeclarations&, const ConstraintDeclarations&) = default;
};

// ---- readers: the reader stands at the member's value ----
codec::json::JsonResult<ConstraintKind> json_read_constraint_kind(codec::json::JsonReader& reader);
codec::json::JsonResult<ConstraintEntity> json_read_constraint_entity(codec::json::JsonReader& reader);
codec::json::JsonResult<std::vector<PropertyIndexKey>> json_read_type_property_pairs(codec::json::JsonReader& reader);
codec::json::JsonResult<std::vector<CompositeIndexKey>> json_read_type_property_lists(codec::json::JsonReader& reader);
codec::json::JsonResult<TypePropertySet> json_read_not_null_constraints(codec::json::JsonReader& reader);
codec::json::JsonResult<TypePropertyListSet> json_read_ddl_unique_constraints(codec::json::JsonReader& reader);
codec::json::JsonResult<PropertyTypeConstraints> json_read_property_type_constraints(codec::json::JsonReader& reader);
// Reads the member of that name into the declarations; false when the name is none of the ten.
codec::json::JsonResult<bool> json_read_constraint_declaration_member(codec::json::JsonReader& reader,
                                                                      std::string_view name,
                                                                      ConstraintDeclarations& declarations);

// ---- pretty text writer ----
void json_pretty_field_type_property_pairs(codec::json::JsonWriter& writer, std::string_view key,
                                           std::span<const PropertyIndexKey> pairs);
void json_pretty_field_type_property_lists(codec::json::JsonWriter& writer, std::string_view key,
                                           std::span<const CompositeIndexKey> lists);
void json_pretty_field_not_null_constraints(codec::json::JsonWriter& writer, std::string_view key,
                                            const TypePropertySet& pairs);
void json_pretty_field_property_type_constraints(codec::json::JsonWriter& writer, std::string_view key,
                                                 const PropertyTypeConstraints& constraints);
void json_pretty_field_constraint_names(codec::json::JsonWriter& writer, const ConstraintNames& names);
void json_pretty_field_ddl_unique_constraints(codec::json::JsonWriter& writer, const TypePropertyListSet& constraints);
// All ten members in their order: the three index-key lists always, the other seven when not empty.
void json_pretty_fields_constraint_declarations(codec::json::JsonWriter& writer,
                                                const ConstraintDeclarations& declarations);

}  // namespace tessel::graph::schema
