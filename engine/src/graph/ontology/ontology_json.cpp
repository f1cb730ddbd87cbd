/*
 * Converts an ontology store to JSON text and back. Writing descends from the store into its class
 * and relationship records and mostly omits members that hold their defaults. Reading starts each
 * record from a default-constructed value and fills in the members it meets, choosing the target
 * by the member's index in a field table. The member names appear both in those tables and as
 * literals in the writers, so the two must change together for a store to survive the round trip.
 */
#include "graph/ontology/ontology_json.hpp"

#include <array>

#include "codec/json/record_reader.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::ontology {
namespace {

using codec::json::FieldSpec;
using codec::json::JsonReader;
using codec::json::JsonResult;
using codec::json::JsonWriter;
using codec::json::Presence;

// Reading matches these spellings while writing takes its own from enforcement_name, so the two
// must agree. read_enum receives the names alone, so their order has to follow the enumerators.
constexpr std::array<std::string_view, 3> kEnforcementNames{"advisory", "warn", "error"};

// The position of an entry is the index the reader switches on: "version" is 0 and "relationships"
// is 4. Inserting or reordering entries means renumbering the cases in json_read_ontology_store.
constexpr std::array<FieldSpec, 5> kStoreFields{{{"version", Presence::Defaulted},
                                                 {"closed_labels", Presence::Defaulted},
                                                 {"enforcement", Presence::Defaulted},
                                                 {"classes", Presence::Defaulted},
                                                 {"relationships", Presence::Defaulted}}};
// Indexes 0 to 6 have their own case in read_class, and "by", index 7, takes the default branch.
// An entry appended after it needs "by" to get a case of its own, or both would be read into the
// same member.
constexpr std::array<FieldSpec, 8> kClassFields{{{"is_a", Presence::Defaulted},
                                                 {"abstract", Presence::Defaulted},
                                                 {"description", Presence::Defaulted},
                                                 {"required_properties", Presence::Defaulted},
                                                 {"property_types", Presence::Defaulted},
                                                 {"enforcement", Presence::Defaulted},
                                                 {"enforcement_overrides", Presence::Defaulted},
                                                 {"by", Presence::Defaulted}}};
// Positions pair with the cases in read_relationship, where "description", index 14, is the
// default branch.
constexpr std::array<FieldSpec, 15> kRelationshipFields{{{"domain", Presence::Defaulted},
                                                         {"range", Presence::Defaulted},
                                                         {"required_properties", Presence::Defaulted},
                                                         {"property_types", Presence::Defaulted},
                                                         {"inverse_name", Presence::Defaulted},
                                                         {"inverse_enforced", Presence::Defaulted},
                                                         {"cardinality", Presence::Defaulted},
                                                         {"required", Presence::Defaulted},
                                                         {"transitive", Presence::Defaulted},
                                                         {"ancestry", Presence::Defaulted},
                                                         {"symmetric", Presence::Defaulted},
                                                         {"enforcement", Presence::Defaulted},
                                                         {"enforcement_overrides", Presence::Defaulted},
                                                         {"exempt", Presence::Defaulted},
                                                         {"description", Presence::Defaulted}}};
// read_cardinality treats index 0 as min and anything else as max.
constexpr std::array<FieldSpec, 2> kCardinalityFields{{{"min", Presence::Defaulted}, {"max", Presence::Defaulted}}};

using codec::json::assign_read;

// ---- writing: each member left out at its default, so a record at all defaults is `{}` ----

void put_text(JsonWriter& w, std::string_view key, const std::optional<std::string>& text) {
  if (text) codec::json::json_write_field_str(w, key, *text);
}

// False is expressed by leaving the member out, so the flag has to default to false in its struct
// for the value to read back correctly.
void put_flag(JsonWriter& w, std::string_view key, bool flag) {
  if (flag) codec::json::json_pretty_field_bool(w, key, true);
}

// Advisory is the omitted level, so a severity member written through here has to default to
// advisory. With any other default, a stored advisory would come back as that default.
void put_severity(JsonWriter& w, std::string_view key, Enforcement severity) {
  if (severity != Enforcement::Advisory) codec::json::json_write_field_str(w, key, enforcement_name(severity));
}

void put_texts(JsonWriter& w, std::string_view key, const std::vector<std::string>& texts) {
  if (!texts.empty()) codec::json::json_pretty_field_strings(w, key, texts);
}

void put_type_decls(JsonWriter& w, const PropertyTypeDecls& types) {
  if (!types.empty()) codec::json::json_pretty_field_string_map(w, "property_types", types);
}

// Levels are written even when advisory, unlike in put_severity, because an entry's presence is
// data in itself. An override that lowers one check to advisory would otherwise be lost on
// reading.
void put_overrides(JsonWriter& w, const EnforcementOverrides& overrides) {
  if (overrides.empty()) return;
  w.key("enforcement_overrides");
  w.begin_object();
  for (const auto& [check, level] : overrides) codec::json::json_write_field_str(w, check, enforcement_name(level));
  w.end_object();
}

// Absent, false, advisory and empty members are skipped by the helpers, so a class that only sets
// is_a to Agent becomes {"is_a":"Agent"} in compact layout.
void write_class(JsonWriter& w, const ClassDecl& d) {
  w.begin_object();
  put_text(w, "is_a", d.is_a);
  put_flag(w, "abstract", d.abstract);
  put_text(w, "description", d.description);
  put_texts(w, "required_properties", d.required_properties);
  put_type_decls(w, d.property_types);
  put_severity(w, "enforcement", d.enforcement);
  put_overrides(w, d.enforcement_overrides);
  put_text(w, "by", d.by);
  w.end_object();
}

void write_relationship(JsonWriter& w, const RelationshipDecl& d) {
  w.begin_object();
  put_text(w, "domain", d.domain);
  put_text(w, "range", d.range);
  put_texts(w, "required_properties", d.required_properties);
  put_type_decls(w, d.property_types);
  put_text(w, "inverse_name", d.inverse_name);
  put_flag(w, "inverse_enforced", d.inverse_enforced);
  // A cardinality with neither bound is written as an empty object, which keeps it distinct from
  // no cardinality at all.
  if (d.cardinality) {
    w.key("cardinality");
    w.begin_object();
    // Tests whether the bound is present, not its value, so a minimum of 0 is written.
    if (d.cardinality->min) codec::json::json_pretty_field_u64(w, "min", *d.cardinality->min);
    if (d.cardinality->max) codec::json::json_pretty_field_u64(w, "max", *d.cardinality->max);
    w.end_object();
  }
  put_flag(w, "required", d.required);
  put_flag(w, "transitive", d.transitive);
  put_flag(w, "ancestry", d.ancestry);
  put_flag(w, "symmetric", d.symmetric);
  put_severity(w, "enforcement", d.enforcement);
  put_overrides(w, d.enforcement_overrides);
  // Once the map has entries, each check is written with its class list, even if that list is
  // empty.
  if (!d.exempt.empty()) {
    w.key("exempt");
    w.begin_object();
    for (const auto& [check, classes] : d.exempt) codec::json::json_pretty_field_strings(w, check, classes);
    w.end_object();
  }
  put_text(w, "description", d.description);
  w.end_object();
}

// ---- reading ----

JsonResult<std::optional<std::uint64_t>> read_optional_u64(JsonReader& reader) {
  return codec::json::read_nullable<std::uint64_t>(reader, [](JsonReader& r) { return r.read_u64(); });
}

// The check name is moved into the map only after its level has been read, and a later entry for
// the same name replaces the earlier one. On failure the partly filled map is dropped and only the
// error is returned.
JsonResult<EnforcementOverrides> read_overrides(JsonReader& reader) {
  EnforcementOverrides out;
  auto done = codec::json::read_map(reader, [&](std::string check) -> JsonResult<void> {
    return codec::json::map_ok(json_read_enforcement(reader),
                               [&](Enforcement level) { out.insert_or_assign(std::move(check), level); });
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

// Mirrors the exempt block of write_relationship: each key is a check and each value its list of
// class names.
JsonResult<ExemptClasses> read_exempt(JsonReader& reader) {
  ExemptClasses out;
  auto done = codec::json::read_map(reader, [&](std::string check) -> JsonResult<void> {
    return codec::json::map_ok(codec::json::read_string_list(reader), [&](std::vector<std::string> classes) {
      out.insert_or_assign(std::move(check), std::move(classes));
    });
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

JsonResult<CardinalityDecl> read_cardinality(JsonReader& reader) {
  CardinalityDecl c;
  // Members may come alone: {"max":3} sets max to 3 and leaves min empty.
  auto done = codec::json::read_record(reader, "struct CardinalityDecl", kCardinalityFields, [&](std::size_t f) {
    return assign_read(read_optional_u64(reader), f == 0 ? c.min : c.max);
  });
  if (!done) return std::unexpected(done.error());
  return c;
}

// Each case number is a position in kClassFields, and members that do not appear keep the values
// ClassDecl starts with. A read error in any member ends the record and is passed up in place of a
// partial declaration.
JsonResult<ClassDecl> read_class(JsonReader& reader) {
  ClassDecl d;
  auto done = codec::json::read_record(reader, "struct ClassDecl", kClassFields, [&](std::size_t f) -> JsonResult<void> {
    switch (f) {
      case 0: return assign_read(codec::json::read_optional_string(reader), d.is_a);
      case 1: return assign_read(reader.read_bool(), d.abstract);
      case 2: return assign_read(codec::json::read_optional_string(reader), d.description);
      case 3: return assign_read(codec::json::read_string_list(reader), d.required_properties);
      case 4: return assign_read(codec::json::read_string_map(reader), d.property_types);
      case 5: return assign_read(json_read_enforcement(reader), d.enforcement);
      case 6: return assign_read(read_overrides(reader), d.enforcement_overrides);
      // Index 7, "by".
      default: return assign_read(codec::json::read_optional_string(reader), d.by);
    }
  });
  if (!done) return std::unexpected(done.error());
  return d;
}

// Works like read_class, with case numbers taken from kRelationshipFields. Two neighbouring flags
// swapped by mistake would still compile and read without error, since both are bool, so check
// numbers against the table when changing either.
JsonResult<RelationshipDecl> read_relationship(JsonReader& reader) {
  RelationshipDecl d;
  auto done = codec::json::read_record(reader, "struct RelationshipDecl", kRelationshipFields,
                                       [&](std::size_t f) -> JsonResult<void> {
    switch (f) {
      case 0: return assign_read(codec::json::read_optional_string(reader), d.domain);
      case 1: return assign_read(codec::json::read_optional_string(reader), d.range);
      case 2: return assign_read(codec::json::read_string_list(reader), d.required_properties);
      case 3: return assign_read(codec::json::read_string_map(reader), d.property_types);
      case 4: return assign_read(codec::json::read_optional_string(reader), d.inverse_name);
      case 5: return assign_read(reader.read_bool(), d.inverse_enforced);
      // Goes through read_nullable because the member is optional as a whole, apart from its two
      // optional bounds.
      case 6: return assign_read(codec::json::read_nullable<CardinalityDecl>(reader, read_cardinality), d.cardinality);
      case 7: return assign_read(reader.read_bool(), d.required);
      case 8: return assign_read(reader.read_bool(), d.transitive);
      case 9: return assign_read(reader.read_bool(), d.ancestry);
      case 10: return assign_read(reader.read_bool(), d.symmetric);
      case 11: return assign_read(json_read_enforcement(reader), d.enforcement);
      case 12: return assign_read(read_overrides(reader), d.enforcement_overrides);
      case 13: return assign_read(read_exempt(reader), d.exempt);
      // Index 14, "description".
      default: return assign_read(codec::json::read_optional_string(reader), d.description);
    }
  });
  if (!done) return std::unexpected(done.error());
  return d;
}

// Shared by the class and relationship sections, which differ only in how one declaration is read.
// The transparent comparator std::less<> lets the map be searched with a string_view without
// building a string, as the node gate plan does with the node type.
template <typename Decl, typename ReadDecl>
JsonResult<std::map<std::string, Decl, std::less<>>> read_decls(JsonReader& reader, ReadDecl read_decl) {
  std::map<std::string, Decl, std::less<>> out;
  auto done = codec::json::read_map(reader, [&](std::string name) -> JsonResult<void> {
    // The name is moved only once its declaration has been read successfully; a repeated name
    // keeps the last declaration.
    return codec::json::map_ok(read_decl(reader), [&](Decl d) { out.insert_or_assign(std::move(name), std::move(d)); });
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

}  // namespace

void json_write_ontology_store(JsonWriter& w, const OntologyStore& store) {
  w.begin_object();
  // Written unconditionally, unlike the members after it, so even an otherwise default store
  // yields an object with its version.
  codec::json::json_pretty_field_u32(w, "version", store.version);
  put_flag(w, "closed_labels", store.closed_labels);
  put_severity(w, "enforcement", store.enforcement);
  // An empty section is left out entirely, and reading then leaves the map empty, so nothing is
  // lost.
  if (!store.classes.empty()) {
    w.key("classes");
    w.begin_object();
    for (const auto& [name, decl] : store.classes) {
      w.key(name);
      write_class(w, decl);
    }
    w.end_object();
  }
  if (!store.relationships.empty()) {
    w.key("relationships");
    w.begin_object();
    for (const auto& [name, decl] : store.relationships) {
      w.key(name);
      write_relationship(w, decl);
    }
    w.end_object();
  }
  w.end_object();
}

JsonResult<Enforcement> json_read_enforcement(JsonReader& reader) {
  return codec::json::read_enum<Enforcement>(reader, "enum Enforcement", kEnforcementNames);
}

// Every member is optional, so an empty object gives a default-constructed store. The error from a
// nested class or relationship travels up through each reader, and no partly read store is
// returned.
JsonResult<OntologyStore> json_read_ontology_store(JsonReader& reader) {
  OntologyStore out;
  auto done = codec::json::read_record(reader, "struct OntologyStore", kStoreFields, [&](std::size_t f) -> JsonResult<void> {
    switch (f) {
      case 0: return assign_read(reader.read_u32(), out.version);
      case 1: return assign_read(reader.read_bool(), out.closed_labels);
      case 2: return assign_read(json_read_enforcement(reader), out.enforcement);
      case 3: return assign_read(read_decls<ClassDecl>(reader, read_class), out.classes);
      // Index 4, "relationships".
      default: return assign_read(read_decls<RelationshipDecl>(reader, read_relationship), out.relationships);
    }
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

// The text is rendered in full first and then checked as a whole, which covers every name,
// description and list entry without a test in each writer. One malformed byte anywhere refuses
// the entire document, and the caller receives the error text instead.
std::expected<std::string, std::string> OntologyStore::serialize() const {
  JsonWriter writer(codec::json::JsonLayout::Compact);
  json_write_ontology_store(writer, *this);
  // take is called on an rvalue, so the writer is spent here and must not be used again.
  std::string text = std::move(writer).take();
  // A JSON document is UTF-8: a name or text that is not cannot be written.
  if (auto bad = text::utf8_check(text)) return std::unexpected(text::utf8_error_text(*bad));
  return text;
}

}  // namespace tessel::graph::ontology
