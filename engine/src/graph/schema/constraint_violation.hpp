#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "graph/ontology/ontology_findings.hpp"

namespace tessel::graph::schema {

enum class ConstraintEntity : std::uint8_t { Node, Relationship };
enum class ConstraintKind : std::uint8_t { Unique, NotNull, NodeKey, PropertyType };

// A write left a NOT NULL property (or a primary key) without a value.
struct MissingOnWrite {
  std::string property;
};
// A write supplied a value that does not conform to a PROPERTY TYPE constraint.
struct TypeMismatchOnWrite {
  std::string property;
  std::string expected;
  std::string found;
};

// The write-time details; the declaration-time ones join them with the constraint declarations.
using ViolationDetail = std::variant<MissingOnWrite, TypeMismatchOnWrite>;

struct ConstraintViolationRecord {
  std::string node_type;  // the relationship type for a relationship
  std::vector<std::string> properties;
  ViolationDetail detail;
  ConstraintEntity entity = ConstraintEntity::Node;
  ConstraintKind kind = ConstraintKind::NotNull;
};

// The graph's last violation: its rendered message and the structured record behind it.
struct LastViolation {
  std::string message;
  std::variant<ConstraintViolationRecord, ontology::OntologyViolation> violation;
};

std::string constraint_error_message(const ConstraintViolationRecord& record);

// Renders the record, keeps it as the last violation (replacing the previous one) and returns the message.
std::string record_constraint_violation(std::optional<LastViolation>& slot, ConstraintViolationRecord record);
// Keeps an ontology violation, which carries its own message, as the last violation; returns the message.
std::string record_violation(std::optional<LastViolation>& slot, ontology::OntologyViolation violation);

}  // namespace tessel::graph::schema
