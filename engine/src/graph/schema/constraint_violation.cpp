/*
 * Turns a constraint violation record into a message, an engine error or the content of a
 * last-violation slot. The wording depends on two things: the detail alternative picks the
 * sentence, and the entity picks node or relationship terms through the small helpers. The error
 * conversion and the recording function both go through constraint_error_message, so one record
 * reads the same in either place. The slot belongs to the caller, and ontology violations enter it
 * with the message they already carry.
 */
#include "graph/schema/constraint_violation.hpp"

#include "datatypes/value_text.hpp"
#include "graph/schema/constraint_declarations.hpp"
#include "graph/schema/constraint_target.hpp"

namespace tessel::graph::schema {
namespace {

bool is_node(const ConstraintViolationRecord& r) { return r.entity == ConstraintEntity::Node; }

std::string subject(const ConstraintViolationRecord& r) {
  return (is_node(r) ? "a node with label '" : "a relationship of type '") + r.node_type + "'";
}

std::string target(const ConstraintViolationRecord& r) { return type_property_target(r.node_type, r.properties); }

// "'p' = v" per (property, value), as many as the shorter list holds; strings in single quotes as stored.
std::string pairs(const ConstraintViolationRecord& r, const std::vector<datatypes::Value>& values) {
  std::string out;
  // Stopping at the shorter list keeps both index accesses in range: two properties with one value
  // give a single pair, and an empty list gives empty text.
  const std::size_t count = std::min(r.properties.size(), values.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += "'" + r.properties[i] + "' = ";
    const datatypes::Value& value = values[i];
    out += value.is(datatypes::ValueKind::String) ? "'" + value.as_string() + "'" : value_display_text(value);
  }
  return out;
}

// Only a count of 1 takes the singular, so 0 reads "nodes" or "relationships".
std::string noun_for(const ConstraintViolationRecord& r, std::uint64_t count) {
  if (count == 1) return is_node(r) ? "node" : "relationship";
  return is_node(r) ? "nodes" : "relationships";
}

std::string nouns(const ConstraintViolationRecord& r) { return is_node(r) ? "nodes" : "relationships"; }

}  // namespace

std::string_view constraint_kind_ddl_name(ConstraintKind kind, ConstraintEntity entity) noexcept {
  switch (kind) {
    case ConstraintKind::Unique: return "UNIQUE";
    case ConstraintKind::NotNull: return "NOT NULL";
    case ConstraintKind::NodeKey: return entity == ConstraintEntity::Node ? "NODE KEY" : "RELATIONSHIP KEY";
    case ConstraintKind::PropertyType: return "PROPERTY TYPE";
  }
  // Reached only when kind holds a byte that matches no enumerator.
  return "";
}

std::string value_display_text(const datatypes::Value& value) { return datatypes::value_display(value); }

std::string constraint_error_message(const ConstraintViolationRecord& r) {
  const std::string kind(constraint_kind_ddl_name(r.kind, r.entity));
  const std::string dash = " \u2014 ";
  // The lambda is instantiated once per alternative of ViolationDetail, and the constexpr chain
  // keeps just the matching branch, so each branch may use fields the other details lack. The last
  // else stands for TypeMismatchInData; a new alternative without its own branch would land there,
  // and compile only if it had the same fields.
  return std::visit(
      [&](const auto& d) -> std::string {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, DuplicateOnWrite>) {
          const char* hint = is_node(r) ? "Use MERGE to upsert an existing node instead of CREATE."
                                        : "MATCH the existing relationship and SET its properties instead of creating "
                                          "a second one.";
          // For a UNIQUE record on Person.email with the value "x" this starts: a node with label
          // 'Person' and property 'email' = 'x' already exists. The number of properties, not of
          // values, decides between "property" and "properties".
          return subject(r) + " and " + (r.properties.size() == 1 ? "property" : "properties") + " " +
                 pairs(r, d.values) + " already exists" + dash + "the " + kind + " constraint on " + target(r) +
                 " rejects the duplicate. " + hint;
        } else if constexpr (std::is_same_v<D, MissingOnWrite>) {
          const char* closing = is_node(r) ? "or drop the requirement from the node type's schema."
                                           : "or drop the constraint.";
          return subject(r) + " must have the property '" + d.property + "'" + dash + "the " + kind +
                 " constraint on " + target(r) + " rejects the write. Supply a non-null '" + d.property + "', " +
                 closing;
        } else if constexpr (std::is_same_v<D, DuplicatesInData>) {
          // The count is the total while the values show one example: a count of 3 over Item.code
          // reads "3 duplicate values (for example 'code' = 'A')".
          return "cannot declare a " + kind + " constraint on " + target(r) + ": the existing data already has " +
                 std::to_string(d.count) + " duplicate " + (d.count == 1 ? "value" : "values") + " (for example " +
                 pairs(r, d.values) + "). Deduplicate the " + (is_node(r) ? "node type" : "relationship type") +
                 " before declaring the constraint.";
        } else if constexpr (std::is_same_v<D, MissingInData>) {
          return "cannot declare a " + kind + " constraint on " + target(r) + ": " + std::to_string(d.count) +
                 " existing " + noun_for(r, d.count) + " of type '" + r.node_type +
                 "' have no value for it. Populate or delete those " + nouns(r) + " before declaring the constraint.";
        } else if constexpr (std::is_same_v<D, TypeMismatchOnWrite>) {
          return subject(r) + " must have a value of type " + d.expected + " for the property '" + d.property +
                 "', but the write supplies " + d.found + dash + "the " + kind + " constraint on " + target(r) +
                 " rejects it. Supply a value of type " + d.expected + ", or drop the constraint.";
        } else {
          return "cannot declare a " + kind + " constraint on " + target(r) + ": " + std::to_string(d.count) +
                 " existing " + noun_for(r, d.count) + " of type '" + r.node_type + "' hold a value for '" +
                 d.property + "' that is not " + d.expected + " (for example " + d.example + "). Convert or delete those " +
                 nouns(r) + " before declaring the constraint.";
        }
      },
      r.detail);
}

error::EngineError ConstraintViolationRecord::into_engine_error() && {
  // The message and the descriptor both read node_type and properties, so they must be built
  // before the fields below move those members out.
  std::string message = constraint_error_message(*this);
  std::string descriptor = target(*this);
  // Lists the write-time details by hand; any alternative not named here is reported as
  // ConstraintCreationFailed, so a new write-time detail has to be added to this test.
  const bool on_write = std::holds_alternative<DuplicateOnWrite>(detail) ||
                        std::holds_alternative<MissingOnWrite>(detail) ||
                        std::holds_alternative<TypeMismatchOnWrite>(detail);
  error::variant::ConstraintFields fields{constraint_kind_ddl_name(kind, entity), std::move(node_type),
                                          std::move(properties), std::move(descriptor), std::move(message)};
  if (on_write) return error::variant::ConstraintViolation{std::move(fields)};
  return error::variant::ConstraintCreationFailed{std::move(fields)};
}

std::string ConstraintRequirement::fmt_debug(bool alternate) const {
  if (!typed) return "Required";
  const std::string name(property_type_member_name(*typed));
  // The alternate form puts a comma after the member; "Required" has returned above and is the
  // same in both forms.
  return alternate ? "Typed(\n    " + name + ",\n)" : "Typed(" + name + ")";
}

std::string record_constraint_violation(std::optional<LastViolation>& slot, ConstraintViolationRecord record) {
  std::string message = constraint_error_message(record);
  // The message is copied because it is still returned below, while the record can be moved since
  // it has already been rendered.
  slot = LastViolation{message, std::move(record)};
  return message;
}

std::string record_violation(std::optional<LastViolation>& slot, ontology::OntologyViolation violation) {
  // Copied before the violation is moved into the slot, which then holds the text twice: as its
  // own message and inside the violation.
  std::string message = violation.message;
  slot = LastViolation{message, std::move(violation)};
  return message;
}

}  // namespace tessel::graph::schema
