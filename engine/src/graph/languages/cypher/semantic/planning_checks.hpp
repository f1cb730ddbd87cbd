#pragma once

#include <expected>
#include <string>
#include <vector>

#include "error/engine_error.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/semantic/bound_statement.hpp"
#include "param/query_params.hpp"

// The checks of a bound statement that need what only planning knows: the call's parameter values and the
// graph the statement runs on. Planning calls them in this order, so a statement with several faults always
// reports the same one: a parameter the call did not supply, a label parameter that is no string (while the
// labels are put in, `resolve_dynamic_labels`), the scope finding of the binding, a label or key the graph does
// not know, then the schema check with its refusals under a locked schema.
namespace tessel::graph::languages::cypher::semantic {

// The first parameter the statement names, in byte order, that the call did not supply.
std::expected<void, error::EngineError> check_supplied_parameters(const BoundStatement& bound,
                                                                  const param::QueryParams& params);

struct GraphCheckOutcome {
  // The schema check's warnings, in the order they are shown.
  std::vector<std::string> warnings;
  // Something was found that depends on the data (a property read no node holds yet): the check must run again
  // on every run, so the plan is not kept.
  bool data_dependent = false;
};

// The scope finding, the pattern names against the graph and the schema check, on the statement with its label
// parameters put in; read before the planner's passes rewrite the patterns, since the warnings are about what
// the statement wrote.
std::expected<GraphCheckOutcome, error::EngineError> check_against_graph(const CypherQuery& query,
                                                                          const BoundStatement& bound,
                                                                          const dir_graph::DirGraph& graph,
                                                                          const param::QueryParams& params);

}  // namespace tessel::graph::languages::cypher::semantic
