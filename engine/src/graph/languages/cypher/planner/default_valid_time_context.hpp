#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/semantic/bound_statement.hpp"

// The valid-time context a statement plans with. On a graph that declares validity a statement that names no
// instant reads as of the graph's default (today unless the graph says "all" or a day), unless it writes, calls
// valid_at() / valid_during() itself or calls a procedure that knows nothing of validity: those read every
// version and say why. A context with an instant carries a guard for each declaration the statement can
// reach, and refuses, before anything runs, the functions that count a node's relationships behind the
// pattern matcher's back, the procedures that enumerate rows of their own and a reached relationship type
// whose declarations contradict each other.
namespace tessel::graph::languages::cypher::planner {

// Why a statement without a context does not take the graph's default: "write", "valid_at", "procedure", or
// none when it takes it. `bound` is the statement's bound form.
std::optional<std::string> default_context_skip_reason(const CypherQuery& query, const semantic::BoundStatement& bound);

// The expression a default of today or of a day reads its instant from: date() or date('YYYY-MM-DD').
Expression default_instant_expression(const dir_graph::DirGraph& graph);

// Whether `plan_valid_time_context` can change a statement on the graph: only one that declares validity.
bool valid_time_context_applies(const dir_graph::DirGraph& graph);

// Gives a statement without a context the graph's default one (nothing when the statement suppresses it or
// the graph declares no validity), then, for a context with an instant, installs the guards of what the
// statement reaches and its merged targets, or records the refusal its calls or the declarations it meets
// earn, raised when the statement runs.
void plan_valid_time_context(CypherQuery& query, const semantic::BoundStatement& bound, const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::languages::cypher::planner
