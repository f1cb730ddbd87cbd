/*
 * Reads and writes the index keys and constraints declared on a graph as members of a JSON object.
 * Reading goes through json_read_constraint_declaration_member, which picks the reader for a
 * member name and stores the result in the matching field of ConstraintDeclarations;
 * json_pretty_fields_constraint_declarations writes the same members. Both sides must agree on the
 * member names, on the array shapes of the keys and on the enum name tables. A failed read passes
 * its error up and leaves the target field untouched.
 */
#include "graph/schema/constraint_declarations.hpp"

#include <array>

#include "codec/json/record_reader.hpp"

namespace tessel::graph::schema {
namespace {

using codec::json::JsonReader;
using codec::json::JsonResult;
using codec::json::JsonWriter;

// Each of these three tables is indexed by an enum's ordinal when writing and searched when
// reading, so its order must follow the enumerators of its type. A name that is changed here can
// no longer be read from text that holds the earlier one.
constexpr std::array<std::string_view, 4> kKindNames{"Unique", "NotNull", "NodeKey", "PropertyType"};
constexpr std::array<std::string_view, 2> kEntityNames{"Node", "Relationship"};
constexpr std::array<std::string_view, 11> kPropertyTypeNames{
    "Boolean", "String", "Integer", "Float", "Date", "LocalDateTime", "Duration", "Point", "LocalTime", "ZonedTime",
    "ZonedDateTime"};

// Positions are the case numbers in read_named_constraint. The entity is not required, because the
// writer puts it out just for relationships.
constexpr std::array<codec::json::FieldSpec, 4> kNamedConstraintFields{{{"kind", codec::json::Presence::Required},
                                                                         {"entity", codec::json::Presence::Defaulted},
                                                                         {"node_type", codec::json::Presence::Required},
                                                                         {"properties", codec::json::Presence::Required}}};

using codec::json::read_pair;

// Reads a two-element array, the type first and then the property: ["Person", "age"] gives
// node_type "Person" and property "age".
JsonResult<PropertyIndexKey> read_type_property(JsonReader& reader) {
  PropertyIndexKey key;
  auto done = read_pair(reader, key.node_type, [&]() -> JsonResult<void> {
    return codec::json::map_ok(reader.read_string(), [&](std::string p) { key.property = std::move(p); });
  });
  if (!done) return std::unexpected(done.error());
  return key;
}

// Like read_type_property, but the second element is itself an array: ["Person", ["first",
// "last"]] gives two properties in that order. The order is kept as read.
JsonResult<CompositeIndexKey> read_type_property_list(JsonReader& reader) {
  CompositeIndexKey key;
  auto done = read_pair(reader, key.node_type, [&]() -> JsonResult<void> {
    return codec::json::map_ok(codec::json::read_string_list(reader),
                               [&](std::vector<std::string> p) { key.properties = std::move(p); });
  });
  if (!done) return std::unexpected(done.error());
  return key;
}

// Reads an array into whichever container Out names, with read_one handling a single element. The
// first element that fails ends the read, and the elements gathered so far are dropped.
template <typename Out, typename ReadOne>
JsonResult<Out> read_all(JsonReader& reader, ReadOne read_one) {
  Out out;
  auto done = codec::json::read_sequence(reader, [&]() -> JsonResult<void> {
    auto one = read_one(reader);
    if (!one) return std::unexpected(one.error());
    // Chosen at compile time by what the container offers. With push_back, as in a vector, order
    // and repeated elements are kept; otherwise insert is used and the container decides what
    // happens to a repeat.
    if constexpr (requires { out.push_back(std::move(*one)); }) {
      out.push_back(std::move(*one));
    } else {
      out.insert(std::move(*one));
    }
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

// When the entity is absent its case does not run, and the constraint keeps the entity that
// NamedConstraint starts with.
JsonResult<NamedConstraint> read_named_constraint(JsonReader& reader) {
  NamedConstraint constraint;
  auto done = codec::json::read_record(
      reader, "struct NamedConstraint", kNamedConstraintFields, [&](std::size_t field) -> JsonResult<void> {
        switch (field) {
          case 0: return codec::json::map_ok(json_read_constraint_kind(reader), [&](ConstraintKind k) { constraint.kind = k; });
          case 1:
            return codec::json::map_ok(json_read_constraint_entity(reader),
                                       [&](ConstraintEntity e) { constraint.entity = e; });
          case 2: return codec::json::map_ok(reader.read_string(), [&](std::string t) { constraint.node_type = std::move(t); });
          default:
            return codec::json::map_ok(codec::json::read_string_list(reader),
                                       [&](std::vector<std::string> p) { constraint.properties = std::move(p); });
        }
      });
  if (!done) return std::unexpected(done.error());
  return constraint;
}

using codec::json::read_enum;

// Mirrors read_type_property_list, so the two must change together. The type stands in the outer
// array and the properties in an inner one, which is written even when it is empty.
void write_type_property_list(JsonWriter& writer, const CompositeIndexKey& key) {
  writer.begin_array();
  writer.string(key.node_type);
  writer.begin_array();
  for (const std::string& property : key.properties) writer.string(property);
  writer.end_array();
  writer.end_array();
}

}  // namespace

// This and the two functions below index their tables unchecked, so the argument must be a
// declared enumerator.
std::string_view constraint_kind_member_name(ConstraintKind kind) noexcept {
  return kKindNames[static_cast<std::size_t>(kind)];
}
std::string_view constraint_entity_member_name(ConstraintEntity entity) noexcept {
  return kEntityNames[static_cast<std::size_t>(entity)];
}
std::string_view property_type_member_name(PropertyType type) noexcept {
  return kPropertyTypeNames[static_cast<std::size_t>(type)];
}

JsonResult<ConstraintKind> json_read_constraint_kind(JsonReader& reader) {
  return read_enum<ConstraintKind>(reader, "enum ConstraintKind", kKindNames);
}
JsonResult<ConstraintEntity> json_read_constraint_entity(JsonReader& reader) {
  return read_enum<ConstraintEntity>(reader, "enum ConstraintEntity", kEntityNames);
}

// The map key is the constraint's name, which the record itself does not hold. A name that occurs
// twice keeps its later constraint whole.
JsonResult<std::map<std::string, NamedConstraint, std::less<>>> NamedConstraint::deserialize(JsonReader& reader) {
  ConstraintNames names;
  auto done = codec::json::read_map(reader, [&](std::string name) -> JsonResult<void> {
    auto constraint = read_named_constraint(reader);
    if (!constraint) return std::unexpected(constraint.error());
    names.insert_or_assign(std::move(name), std::move(*constraint));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return names;
}

// Gives a vector, so the keys keep their order in the text and a repeated pair stays repeated.
JsonResult<std::vector<PropertyIndexKey>> json_read_type_property_pairs(JsonReader& reader) {
  return read_all<std::vector<PropertyIndexKey>>(reader, read_type_property);
}

JsonResult<std::vector<CompositeIndexKey>> json_read_type_property_lists(JsonReader& reader) {
  return read_all<std::vector<CompositeIndexKey>>(reader, read_type_property_list);
}

// The elements have the same two-element form as the property index keys, but this set holds plain
// pairs, so each key read is taken apart into type and property.
JsonResult<TypePropertySet> json_read_not_null_constraints(JsonReader& reader) {
  return read_all<TypePropertySet>(reader, [](JsonReader& r) {
    return codec::json::map_ok(read_type_property(r), [](PropertyIndexKey key) {
      return std::pair(std::move(key.node_type), std::move(key.property));
    });
  });
}

// Shares the element form of the composite index keys; just the container differs, and here the
// elements go in through insert.
JsonResult<TypePropertyListSet> json_read_ddl_unique_constraints(JsonReader& reader) {
  return read_all<TypePropertyListSet>(reader, read_type_property_list);
}

// Reads a map of maps: the outer key is the type, the inner key the property, and the value a name
// from kPropertyTypeNames. For example {"Person": {"age": "Integer"}} declares one property. A
// name outside that table fails the whole read.
JsonResult<PropertyTypeConstraints> json_read_property_type_constraints(JsonReader& reader) {
  PropertyTypeConstraints out;
  auto done = codec::json::read_map(reader, [&](std::string type) -> JsonResult<void> {
    // A type named twice keeps its later map whole, like every other repeated key.
    std::map<std::string, PropertyType, std::less<>> properties;
    auto read = codec::json::read_map(reader, [&](std::string property) -> JsonResult<void> {
      auto declared = read_enum<PropertyType>(reader, "enum PropertyType", kPropertyTypeNames);
      if (!declared) return std::unexpected(declared.error());
      // Within one map, a property named twice keeps its later type.
      properties.insert_or_assign(std::move(property), *declared);
      return {};
    });
    if (!read) return read;
    // Replaces the entry instead of adding to it. If "Person" comes first with "age" and again
    // with "name", just "name" remains.
    out.insert_or_assign(std::move(type), std::move(properties));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

// Lets a caller that walks a larger object offer each member in turn. True means the name belongs
// here and its value has been read into d; false means the name is not one of these; an error
// means the value could not be read. Members that never occur leave their fields in d as they
// were.
JsonResult<bool> json_read_constraint_declaration_member(JsonReader& reader, std::string_view name,
                                                         ConstraintDeclarations& d) {
  // The read has already run when this is called, as it is the argument. On an error the target is
  // not assigned, so it keeps its earlier value; on success the new value replaces it whole, and a
  // repeated member is not merged with the first.
  const auto store = [](auto read, auto& target) -> JsonResult<bool> {
    if (!read) return std::unexpected(read.error());
    target = std::move(*read);
    return true;
  };
  if (name == "property_index_keys") return store(json_read_type_property_pairs(reader), d.property_index_keys);
  if (name == "composite_index_keys") return store(json_read_type_property_lists(reader), d.composite_index_keys);
  if (name == "range_index_keys") return store(json_read_type_property_pairs(reader), d.range_index_keys);
  if (name == "unique_constraint_keys") return store(json_read_type_property_lists(reader), d.unique_constraint_keys);
  if (name == "constraint_names") return store(NamedConstraint::deserialize(reader), d.constraint_names);
  if (name == "ddl_unique_constraints") return store(json_read_ddl_unique_constraints(reader), d.ddl_unique_constraints);
  if (name == "ddl_not_null_constraints") {
    return store(json_read_not_null_constraints(reader), d.ddl_not_null_constraints);
  }
  if (name == "ddl_property_type_constraints") {
    return store(json_read_property_type_constraints(reader), d.ddl_property_type_constraints);
  }
  // Relationship constraints use the same readers as the ones above and differ just in member name
  // and target field, so a swapped target would compile without complaint.
  if (name == "rel_ddl_not_null_constraints") {
    return store(json_read_not_null_constraints(reader), d.rel_ddl_not_null_constraints);
  }
  if (name == "rel_ddl_property_type_constraints") {
    return store(json_read_property_type_constraints(reader), d.rel_ddl_property_type_constraints);
  }
  // Nothing has been read from the reader at this point, so the value is still there for the
  // caller to handle or skip.
  return false;
}

// Writes the form read_type_property expects, one two-element array per key, in the order of the
// span. The member name is passed in because property and range index keys share this form.
void json_pretty_field_type_property_pairs(JsonWriter& writer, std::string_view key,
                                           std::span<const PropertyIndexKey> pairs) {
  writer.key(key);
  writer.begin_array();
  for (const PropertyIndexKey& pair : pairs) {
    writer.begin_array();
    writer.string(pair.node_type);
    writer.string(pair.property);
    writer.end_array();
  }
  writer.end_array();
}

void json_pretty_field_type_property_lists(JsonWriter& writer, std::string_view key,
                                           std::span<const CompositeIndexKey> lists) {
  writer.key(key);
  writer.begin_array();
  for (const CompositeIndexKey& list : lists) write_type_property_list(writer, list);
  writer.end_array();
}

// Gives the same text form as json_pretty_field_type_property_pairs, but walks a set of pairs
// instead of a span of keys.
void json_pretty_field_not_null_constraints(JsonWriter& writer, std::string_view key, const TypePropertySet& pairs) {
  writer.key(key);
  writer.begin_array();
  for (const auto& [type, property] : pairs) {
    writer.begin_array();
    writer.string(type);
    writer.string(property);
    writer.end_array();
  }
  writer.end_array();
}

// Does not check for an empty map; the caller leaves the member out in that case.
void json_pretty_field_property_type_constraints(JsonWriter& writer, std::string_view key,
                                                 const PropertyTypeConstraints& constraints) {
  writer.key(key);
  writer.begin_object();
  for (const auto& [type, properties] : constraints) {
    writer.key(type);
    writer.begin_object();
    for (const auto& [property, declared] : properties) {
      writer.key(property);
      writer.string(property_type_member_name(declared));
    }
    writer.end_object();
  }
  writer.end_object();
}

void json_pretty_field_constraint_names(JsonWriter& writer, const ConstraintNames& names) {
  writer.key("constraint_names");
  writer.begin_object();
  for (const auto& [name, constraint] : names) {
    writer.key(name);
    writer.begin_object();
    writer.key("kind");
    writer.string(constraint_kind_member_name(constraint.kind));
    // Written just for relationships, so in this output a constraint without an entity is one on
    // nodes. The reader therefore depends on NamedConstraint starting out as Node.
    if (constraint.entity == ConstraintEntity::Relationship) {
      writer.key("entity");
      writer.string(constraint_entity_member_name(constraint.entity));
    }
    codec::json::json_write_field_str(writer, "node_type", constraint.node_type);
    codec::json::json_pretty_field_strings(writer, "properties", constraint.properties);
    writer.end_object();
  }
  writer.end_object();
}

void json_pretty_field_ddl_unique_constraints(JsonWriter& writer, const TypePropertyListSet& constraints) {
  writer.key("ddl_unique_constraints");
  writer.begin_array();
  for (const CompositeIndexKey& key : constraints) write_type_property_list(writer, key);
  writer.end_array();
}

// The three index key members are written even when empty, while each constraint member appears
// just when it has entries. With nothing declared, the output is three keys with empty arrays.
// Since an omitted member is never offered to the reader, reading into a d that already holds
// constraints would leave those in place, so start from an empty one.
void json_pretty_fields_constraint_declarations(JsonWriter& writer, const ConstraintDeclarations& d) {
  json_pretty_field_type_property_pairs(writer, "property_index_keys", d.property_index_keys);
  json_pretty_field_type_property_lists(writer, "composite_index_keys", d.composite_index_keys);
  json_pretty_field_type_property_pairs(writer, "range_index_keys", d.range_index_keys);
  if (!d.unique_constraint_keys.empty()) {
    json_pretty_field_type_property_lists(writer, "unique_constraint_keys", d.unique_constraint_keys);
  }
  if (!d.constraint_names.empty()) json_pretty_field_constraint_names(writer, d.constraint_names);
  if (!d.ddl_unique_constraints.empty()) json_pretty_field_ddl_unique_constraints(writer, d.ddl_unique_constraints);
  if (!d.ddl_not_null_constraints.empty()) {
    json_pretty_field_not_null_constraints(writer, "ddl_not_null_constraints", d.ddl_not_null_constraints);
  }
  if (!d.ddl_property_type_constraints.empty()) {
    json_pretty_field_property_type_constraints(writer, "ddl_property_type_constraints",
                                                d.ddl_property_type_constraints);
  }
  if (!d.rel_ddl_not_null_constraints.empty()) {
    json_pretty_field_not_null_constraints(writer, "rel_ddl_not_null_constraints", d.rel_ddl_not_null_constraints);
  }
  if (!d.rel_ddl_property_type_constraints.empty()) {
    json_pretty_field_property_type_constraints(writer, "rel_ddl_property_type_constraints",
                                                d.rel_ddl_property_type_constraints);
  }
}

}  // namespace tessel::graph::schema
