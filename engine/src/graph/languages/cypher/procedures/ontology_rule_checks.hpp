#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"
#include "graph/ontology/ontology_store.hpp"

// The checks a declared ontology enrolls, judged over the stored graph: the engine behind the parameter-less
// rule forms, the property listings and the audit scorecard.
namespace tessel::graph::languages::cypher::procedures::rules {

// The nine relationship checks, in the order a declaration lists them.
enum class OntologyCheck : std::uint8_t {
  Domain,
  Range,
  Required,
  RequiredProperties,
  PropertyTypes,
  Cardinality,
  Inverse,
  Symmetric,
  Transitive,
};

// "domain", "range", ... as the declaration's override and exemption maps name the check.
std::string_view ontology_check_name(OntologyCheck check) noexcept;

// The checks the declaration switches on, in check order; `ancestry` switches none.
std::vector<OntologyCheck> relationship_checks(const ontology::RelationshipDecl& decl);

// The YIELD columns of a check, the node it blames first.
std::vector<YieldItem> ontology_check_columns(OntologyCheck check);

// The flagged rows of one check of one declaration. The three lists run in step with `rows`: the node the row
// blames, whether an `exempt` declaration excuses it (property checks only), and the declared properties it
// fails (property checks only).
struct RuleFindings {
  std::vector<executor::ResultRow> rows;
  std::vector<std::uint32_t> blamed;
  std::vector<bool> exempt;
  std::vector<std::vector<std::string>> row_properties;
};

// The declared ontology of the executor's graph, or null when it declares nothing.
const ontology::OntologyStore* declared_ontology(const executor::CypherExecutor& ex);

// Evaluates one check of the declaration of relationship `type` with the call's YIELD items.
executor::Outcome<RuleFindings> ontology_rule_violations(const executor::CypherExecutor& ex, const ontology::OntologyStore& store,
                                                          const std::string& type, const ontology::RelationshipDecl& decl,
                                                          OntologyCheck check, const std::vector<YieldItem>& items);

// One node or edge failing a property check, with the covered properties it fails in covered order.
struct PropertyFinding {
  std::vector<std::string> failed;
  std::uint32_t source = 0;  // the node, for a class check
  std::uint32_t target = 0;
  bool exempt = false;
};

// The edges of the relationship type failing its required_properties or property_types check, in edge order.
executor::Outcome<std::vector<PropertyFinding>> edge_property_findings(const executor::CypherExecutor& ex,
                                                                       const ontology::OntologyStore& store,
                                                                       const std::string& type,
                                                                       const ontology::RelationshipDecl& decl,
                                                                       OntologyCheck check);

struct ClassPropertyFindings {
  std::vector<PropertyFinding> findings;
  std::uint64_t judged = 0;
};

// The nodes of the class and of its declared descendants (by primary type) failing the class's check
// ("required_properties" or "property_types") over the covered properties `names`.
executor::Outcome<ClassPropertyFindings> class_property_findings(const executor::CypherExecutor& ex,
                                                                 const ontology::OntologyStore& store,
                                                                 const std::string& cls, const ontology::ClassDecl& decl,
                                                                 std::string_view check,
                                                                 const std::vector<std::string>& names);

// Whether the parameter-less form of this rule runs: no parameters, a selector rule, a declared ontology.
bool runs_parameterless_form(const executor::CypherExecutor& ex, std::string_view name, const ProcedureArgs& args);

// The parameter-less form of a selector rule: every declaration's selected checks, each row labelled
// "{type}.{check}" in a yielded `rule` column.
ProcedureRows run_parameterless_rule(const executor::CypherExecutor& ex, std::string_view name,
                                     const std::vector<YieldItem>& items);

// node_property_violation and edge_property_violation.
ProcedureRows node_property_violation_rows(const executor::CypherExecutor& ex, const ProcedureArgs& args,
                                           const std::vector<YieldItem>& items);
ProcedureRows edge_property_violation_rows(const executor::CypherExecutor& ex, const ProcedureArgs& args,
                                           const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures::rules
