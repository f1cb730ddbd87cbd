/*
 * Runs the checks that need the call's parameters or the graph, and turns what they find into
 * either one error or a list of warnings. check_against_graph stops at the first failure, so the
 * order of its steps decides which error a statement with several faults reports. Only a statement
 * that passes them all gets an outcome with warnings and the data_dependent flag.
 */
#include "graph/languages/cypher/semantic/planning_checks.hpp"

#include <algorithm>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/languages/cypher/semantic/pattern_schema_names.hpp"
#include "graph/languages/cypher/semantic/schema_check.hpp"

namespace tessel::graph::languages::cypher::semantic {

std::expected<void, error::EngineError> check_supplied_parameters(const BoundStatement& bound,
                                                                  const param::QueryParams& params) {
  const std::string* missing = nullptr;
  for (const std::string& name : bound.parameter_names) {
    // Keeping the smallest missing name makes the error independent of the order of
    // parameter_names: with b, a and c named and only c supplied, it reports $a.
    if (!params.contains(name) && (missing == nullptr || name < *missing)) missing = &name;
  }
  if (missing == nullptr) return {};
  return std::unexpected(error::EngineError(error::variant::CypherExecution{"Missing parameter: $" + *missing, {}}));
}

std::expected<GraphCheckOutcome, error::EngineError> check_against_graph(const CypherQuery& query,
                                                                          const BoundStatement& bound,
                                                                          const dir_graph::DirGraph& graph,
                                                                          const param::QueryParams& params) {
  if (bound.scope_error) return std::unexpected(*bound.scope_error);
  if (auto ok = check_pattern_schema_names(query, graph); !ok) return std::unexpected(std::move(ok.error()));
  const SchemaCheckReport report = check_statement_schema(query, bound, graph, params);
  // On an unlocked schema the same findings do not stop the statement and surface only through the
  // rendered warnings below.
  if (dir_graph::graph_schema_locked(graph)) {
    if (auto refused = locked_schema_property_error(report.property_refs, graph)) return std::unexpected(std::move(*refused));
    if (auto refused = locked_schema_finding_error(report.type_findings)) return std::unexpected(std::move(*refused));
  }
  GraphCheckOutcome outcome;
  outcome.warnings = render_schema_warnings(report);
  // Property references and hard type findings can change as data is written, so either one marks
  // the outcome; other type findings do not.
  outcome.data_dependent = !report.property_refs.empty() ||
                           std::any_of(report.type_findings.begin(), report.type_findings.end(),
                                       [](const TypeFinding& finding) { return finding.hard; });
  return outcome;
}

}  // namespace tessel::graph::languages::cypher::semantic
