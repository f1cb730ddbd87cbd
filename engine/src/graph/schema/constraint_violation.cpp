#include "graph/schema/constraint_violation.hpp"

namespace tessel::graph::schema {
namespace {

std::string_view kind_name(ConstraintKind kind, ConstraintEntity entity) {
  switch (kind) {
    case ConstraintKind::Unique: return "UNIQUE";
    case ConstraintKind::NotNull: return "NOT NULL";
    case ConstraintKind::NodeKey: return entity == ConstraintEntity::Node ? "NODE KEY" : "RELATIONSHIP KEY";
    case ConstraintKind::PropertyType: return "PROPERTY TYPE";
  }
  return "";
}

std::string subject(const ConstraintViolationRecord& r) {
  return (r.entity == ConstraintEntity::Node ? "a node with label '" : "a relationship of type '") + r.node_type + "'";
}

std::string target(const ConstraintViolationRecord& r) {
  if (r.properties.size() == 1) return r.node_type + "." + r.properties[0];
  std::string joined;
  for (const std::string& property : r.properties) {
    if (!joined.empty()) joined += ", ";
    joined += property;
  }
  return r.node_type + ".(" + joined + ")";
}

}  // namespace

std::string constraint_error_message(const ConstraintViolationRecord& r) {
  const std::string kind(kind_name(r.kind, r.entity));
  if (const auto* missing = std::get_if<MissingOnWrite>(&r.detail)) {
    const char* closing = r.entity == ConstraintEntity::Node ? "or drop the requirement from the node type's schema."
                                                             : "or drop the constraint.";
    return subject(r) + " must have the property '" + missing->property + "' \u2014 the " + kind + " constraint on " +
           target(r) + " rejects the write. Supply a non-null '" + missing->property + "', " + closing;
  }
  const auto& mismatch = std::get<TypeMismatchOnWrite>(r.detail);
  return subject(r) + " must have a value of type " + mismatch.expected + " for the property '" + mismatch.property +
         "', but the write supplies " + mismatch.found + " \u2014 the " + kind + " constraint on " + target(r) +
         " rejects it. Supply a value of type " + mismatch.expected + ", or drop the constraint.";
}

std::string record_constraint_violation(std::optional<LastViolation>& slot, ConstraintViolationRecord record) {
  std::string message = constraint_error_message(record);
  slot = LastViolation{message, std::move(record)};
  return message;
}

std::string record_violation(std::optional<LastViolation>& slot, ontology::OntologyViolation violation) {
  std::string message = violation.message;
  slot = LastViolation{message, std::move(violation)};
  return message;
}

}  // namespace tessel::graph::schema
