#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/ontology/ontology_findings.hpp"

// The audit a new declaration passes before it stays installed: the stored graph must not already break one
// of its error-level rules, or every later write would be refused for what it did not cause.
namespace tessel::graph::languages::cypher::procedures {

// One broken error-level rule.
struct OntologyReportEntry {
  std::string rule;  // required_property, property_type, domain, range, cardinality, required_relationship, ...
  ontology::EntityKind entity = ontology::EntityKind::Node;
  std::string entity_type;
  std::optional<std::string> property;
  std::uint64_t count = 0;
  friend bool operator==(const OntologyReportEntry&, const OntologyReportEntry&) = default;
};

struct AuditAccepted {
  std::vector<std::string> notes;  // "ontology: ..." lines of warn-level findings
};

struct AuditRefused {
  std::vector<OntologyReportEntry> report;  // by entity (nodes first), entity type, property
  std::string message;
};

struct AuditFailed {
  std::string error;
};

using OntologyAuditResult = std::variant<AuditAccepted, AuditRefused, AuditFailed>;

// Audits the whole stored graph against the declaration installed on it. Reads the graph only.
OntologyAuditResult check_ontology_against_data(const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::languages::cypher::procedures
