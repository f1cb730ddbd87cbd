#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "graph/ontology/ontology_store.hpp"

namespace tessel::graph::ontology {

enum class EntityKind : std::uint8_t { Node, Relationship };

// One finding of an ontology check, with its rendered message.
struct OntologyViolation {
  std::string rule;         // "domain", "range", "cardinality", "required_property", ...
  std::string entity_type;  // the node type or relationship type the finding is about
  std::optional<std::string> property;
  EntityKind entity = EntityKind::Relationship;
  std::string message;
};

// "ontology violation (<rule>): <detail> (enforcement: <severity>)", about a relationship type.
OntologyViolation ontology_violation_line(std::string rule, std::string entity_type, Enforcement severity,
                                          std::string detail);

// The findings of one write: the first error-level finding refuses it, warn-level ones are counted per
// (entity kind, rule, entity type, property) in the order first seen, advisory ones are dropped.
struct OntologyFindings {
  struct WarnEntry {
    EntityKind entity;
    std::string rule;
    std::string entity_type;
    std::optional<std::string> property;
    std::uint64_t count = 0;
  };

  std::optional<OntologyViolation> violation;
  std::vector<WarnEntry> warnings;
  // When on, every finding of any severity is only counted in `tally` (keyed by rule name, entity type and
  // severity name): a whole-graph audit wants the number of each kind, not the first refusal.
  bool tally_all = false;
  std::map<std::tuple<std::string, std::string, std::string>, std::uint64_t> tally;

  void record(Enforcement severity, OntologyViolation finding, std::uint64_t count);
};

// One warning line per warn entry: "ontology warning (<rule>): <summary> (enforcement: warn)".
std::vector<std::string> ontology_violation_message(const OntologyFindings& findings);

}  // namespace tessel::graph::ontology
