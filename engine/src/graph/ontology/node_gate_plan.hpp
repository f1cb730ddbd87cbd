#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/ontology/ontology_findings.hpp"
#include "graph/ontology/ontology_store.hpp"

// The write-time node gate's view of a declared ontology: what a node of one type must meet. Defined in
// ontology_findings.cpp, beside the finding records the gate produces.
namespace tessel::graph::ontology {

// One class contract a node type meets at write time: the class that declares it (the type itself or one of
// its ancestors), the properties it covers and the severity it is judged at (never advisory).
struct NodeGateCheck {
  std::string declaring_class;
  ClassDecl declaration;
  std::vector<std::string> properties;
  bool required = false;  // "required_properties"; else "property_types"
  Enforcement severity = Enforcement::Warn;
};

// What the write-time node gate applies to the nodes of one type.
struct NodeGatePlan {
  // Present when the store closes labels above advisory and the type is not a declared class.
  std::optional<Enforcement> closed_labels;
  // The type's own class contracts first, then each ancestor's, nearest first; required properties before
  // property types within one class.
  std::vector<NodeGateCheck> checks;

  bool judges_nothing() const noexcept { return !closed_labels && checks.empty(); }
};

NodeGatePlan ontology_node_gate_plan(const OntologyStore& store, std::string_view node_type);

// Records the closed-labels finding for one node of `node_type` when the plan carries a severity.
void ontology_closed_labels_violation(const std::optional<Enforcement>& severity, std::string_view node_type,
                                      OntologyFindings& findings);

// The finding for a node of `node_type` whose `property` fails `check`.
OntologyViolation ontology_node_violation(const NodeGateCheck& check, std::string_view node_type,
                                          const std::string& property);

}  // namespace tessel::graph::ontology
