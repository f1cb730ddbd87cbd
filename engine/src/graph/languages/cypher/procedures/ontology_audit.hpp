#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"
#include "graph/ontology/ontology_store.hpp"

// The audit scorecard: the stored graph measured against every check the declared ontology enrolls.
namespace tessel::graph::languages::cypher::procedures::rules {

enum class AuditPartition : std::uint8_t { None, DomainClass, Property };

// One scorecard record.
struct OntologyAuditRow {
  std::string rule;  // "{type or class}.{check}", or "closed_labels"
  std::optional<std::string> domain_class;
  std::optional<std::string> property;
  std::string entity_kind;  // "edge" or "node"
  std::uint64_t violations = 0;
  std::uint64_t exempted = 0;
  std::uint64_t total = 0;
  double pct = 0.0;
  ontology::Enforcement severity = ontology::Enforcement::Advisory;
};

// Violations as a percentage of total with one decimal, halves away from zero; 0 for an empty population.
double audit_percentage(std::uint64_t violations, std::uint64_t total);

// The scorecard: relationship checks by type, then class property checks by class, then closed labels.
executor::Outcome<std::vector<OntologyAuditRow>> ontology_node_audit(const executor::CypherExecutor& ex,
                                                                     AuditPartition partition);

// CALL ontology_audit({by: ...}): the scorecard as rows of the yielded columns.
ProcedureRows ontology_audit_rows(const executor::CypherExecutor& ex, const ProcedureArgs& args,
                                  const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures::rules
