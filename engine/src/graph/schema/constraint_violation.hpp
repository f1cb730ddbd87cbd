#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"
#include "error/engine_error.hpp"
#include "graph/ontology/ontology_findings.hpp"
#include "graph/schema/constraint_declarations.hpp"
#include "graph/schema/property_type.hpp"

namespace tessel::graph::schema {


// A write would give a node or relationship a key tuple that another one owns.
struct DuplicateOnWrite {
  std::vector<datatypes::Value> values;
};
// A write left a NOT NULL property (or a primary key) without a value.
struct MissingOnWrite {
  std::string property;
};
// A uniqueness constraint was declared over data that already holds duplicates: how many, and one of them.
struct DuplicatesInData {
  std::vector<datatypes::Value> values;
  std::uint64_t count = 0;
};
// NOT NULL was declared while that many nodes or relationships lack the property.
struct MissingInData {
  std::uint64_t count = 0;
};
// A write supplied a value that does not conform to a PROPERTY TYPE constraint.
struct TypeMismatchOnWrite {
  std::string property;
  std::string expected;
  std::string found;
};
// PROPERTY TYPE was declared while that many hold a value of another kind.
struct TypeMismatchInData {
  std::string property;
  std::string expected;
  std::string example;
  std::uint64_t count = 0;
};

// What broke a constraint: the write-time details become ConstraintViolation errors, the declaration-time
// ones ConstraintCreationFailed.
using ViolationDetail = std::variant<DuplicateOnWrite, MissingOnWrite, DuplicatesInData, MissingInData,
                                     TypeMismatchOnWrite, TypeMismatchInData>;

struct ConstraintViolationRecord {
  std::string node_type;  // the relationship type for a relationship
  std::vector<std::string> properties;
  ViolationDetail detail;
  ConstraintEntity entity = ConstraintEntity::Node;
  ConstraintKind kind = ConstraintKind::NotNull;

  // The structured engine error of the record: the kind's DDL name, the type, the properties, the target
  // ("Item.code" or "Item.(code, site)") and the rendered message.
  error::EngineError into_engine_error() &&;
};

// The graph's last violation: its rendered message and the structured record behind it.
struct LastViolation {
  std::string message;
  std::variant<ConstraintViolationRecord, ontology::OntologyViolation> violation;
};

std::string constraint_error_message(const ConstraintViolationRecord& record);
// The kind as DDL writes it: "UNIQUE", "NOT NULL", "NODE KEY" ("RELATIONSHIP KEY"), "PROPERTY TYPE".
std::string_view constraint_kind_ddl_name(ConstraintKind kind, ConstraintEntity entity) noexcept;
// A value as reports show it, date-times in the pattern "%Y-%m-%dT%H:%M:%S".
std::string value_display_text(const datatypes::Value& value);

// The requirement a property constraint imposes, as the load-time re-validation notice names it.
struct ConstraintRequirement {
  std::optional<PropertyType> typed;  // none: Required

  static ConstraintRequirement required() { return {}; }
  static ConstraintRequirement of_type(PropertyType type) { return {type}; }
  // "Required" or "Typed(Integer)"; the alternate form puts the member on its own line, indented by four.
  std::string fmt_debug(bool alternate = false) const;
};

// Renders the record, keeps it as the last violation (replacing the previous one) and returns the message.
std::string record_constraint_violation(std::optional<LastViolation>& slot, ConstraintViolationRecord record);
// Keeps an ontology violation, which carries its own message, as the last violation; returns the message.
std::string record_violation(std::optional<LastViolation>& slot, ontology::OntologyViolation violation);

}  // namespace tessel::graph::schema
