/*
 * Checks a single relationship property write against the declared constraints and builds the
 * violation records. A value that is present goes to the property type check, a removal to the NOT
 * NULL check, so one write yields at most one violation. The two builders only describe a
 * violation; `check_relationship_property_write` is what stores it in the graph's session and
 * returns its message.
 */
#include "graph/dir_graph/relationship_constraints.hpp"

#include "graph/dir_graph/catalog.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/write_session.hpp"

namespace tessel::graph::dir_graph {

std::optional<schema::ConstraintViolationRecord> property_type_violation(schema::PropertyType type,
                                                                         std::string_view connection_type,
                                                                         std::string_view property,
                                                                         datatypes::ValueKind kind) {
  // Acceptance is judged on the kind alone, so the value itself is not needed; the kind's type
  // name goes into the record beside the declared one.
  if (schema::property_type_accepts(type, kind)) return std::nullopt;
  return schema::ConstraintViolationRecord{
      std::string(connection_type), {std::string(property)},
      schema::TypeMismatchOnWrite{std::string(property), std::string(schema::property_type_name(type)),
                                  std::string(schema::value_kind_type_name(kind))},
      schema::ConstraintEntity::Relationship, schema::ConstraintKind::PropertyType};
}

// Tests nothing itself: the caller must already have found both the constraint and the missing
// value.
schema::ConstraintViolationRecord rel_not_null_violation(std::string_view connection_type, std::string_view property) {
  return schema::ConstraintViolationRecord{std::string(connection_type), {std::string(property)},
                                           schema::MissingOnWrite{std::string(property)},
                                           schema::ConstraintEntity::Relationship, schema::ConstraintKind::NotNull};
}

std::optional<std::string> check_relationship_property_write(DirGraph& graph, std::string_view connection_type,
                                                             std::string_view property,
                                                             const std::optional<datatypes::Value>& value) {
  std::optional<schema::ConstraintViolationRecord> violation;
  // An absent optional and a Null value take the same path, since either leaves the property
  // unset.
  if (value && !value->is_null()) {
    const auto declared = schema::property_type_constraint_for(
        DirGraphBuilder::catalog(graph).rel_ddl_property_type_constraints, connection_type, property);
    // Without a declared type, any value may be written, and the session's record stays untouched.
    if (!declared) return std::nullopt;
    violation = property_type_violation(*declared, connection_type, property, value->kind());
  } else if (DirGraphBuilder::catalogue(graph).has_rel_not_null_constraint(connection_type, property)) {
    violation = rel_not_null_violation(connection_type, property);
  }
  if (!violation) return std::nullopt;
  // The record is moved into the session, so `violation` must not be read after this call.
  return schema::record_constraint_violation(DirGraphBuilder::session(graph).constraint_violations, std::move(*violation));
}

}  // namespace tessel::graph::dir_graph
