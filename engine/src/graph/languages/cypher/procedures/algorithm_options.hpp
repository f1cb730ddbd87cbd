#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/algorithms/scoped_subgraph.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

// The configuration map of the graph-algorithm procedures: which keys each accepts, the scope it selects and
// the limits the algorithms run under.
namespace tessel::graph::languages::cypher::procedures {

// The keys the procedure (lower-case name or alias) accepts, its own first and then the five common ones;
// none for a name that is not an algorithm procedure.
std::optional<std::vector<std::string_view>> algorithm_config_keys(std::string_view name);

// Copies "relationship" and "connection_types" into each other and "node_types" into "node_type" where the
// other spelling is absent, then refuses the first key the procedure does not accept:
// "CALL {name}(): unknown config key '{key}'.{did-you-mean hint}". Then checks the `relationship` names and
// then the `node_type` names against the types the graph knows (nothing of a kind is checked on a graph that
// knows none of it): an unknown one warns into the statement, and is refused instead by the dependency
// frontier (relationship types only, since a type matching nothing would report every node ready) and on a
// graph whose refusal switch is on. Warnings are raised only when the call passes. Nothing is checked for a
// name that is not an algorithm procedure.
executor::Status resolve_algorithm_scope(const executor::CypherExecutor& ex, std::string_view name,
                                         ProcedureArgs& args);

// The statement's deadline and cancel flag as the algorithms test them; valid while `ex` is.
algorithms::RunLimits run_limits_of(const executor::CypherExecutor& ex);

// The node scope of the centrality family and of the component guard: the nodes of the `node_type` types, or
// every node when only `where` is given, kept where the `where` predicate over `n` holds; none without either.
executor::Outcome<std::optional<algorithms::NodeSet>> algorithm_node_scope(const executor::CypherExecutor& ex,
                                                                           const ProcedureArgs& args);

inline constexpr std::string_view kReadySetNeedsDoneText =
    "CALL ready_set(): requires a `done` predicate over `n`, e.g. done: 'n.status = \"done\"'";

// The live nodes for which the `done` predicate over `n` holds; refused with `kReadySetNeedsDoneText` when
// `done` is missing, not a String or blank.
executor::Outcome<algorithms::NodeSet> ready_set_done_nodes(const executor::CypherExecutor& ex,
                                                            const ProcedureArgs& args);

// Refuses an unscoped run over more than 2,000,000 nodes when the statement has a deadline.
executor::Status check_whole_graph_guard(const executor::CypherExecutor& ex, std::string_view written_name,
                                         bool scoped);

// The `node_type` names and the `relationship` type keys of the structural procedures.
algorithms::StructuralScope structural_scope_of(const executor::CypherExecutor& ex, const ProcedureArgs& args);

}  // namespace tessel::graph::languages::cypher::procedures
