#pragma once

#include <optional>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/executor/operators/result/result_table.hpp"

// What EXPLAIN answers: the planned statement as a table of steps, read from the plan and the graph's counts
// without running anything.
namespace tessel::graph::languages::cypher::statement {

// Columns "step" (from 1), "operation" and "estimated_rows" (null where no estimate is made): the valid-time
// context when the statement has one, then each clause by its display label followed, for a MATCH, by its
// closure probes, the indexes its patterns start from and its variable-length expansions, then one row per
// optimizer pass that rewrote the statement. The index rows need the statement's executor (its parameters,
// valid-time filter and warning collector): without one they are left out.
CypherResult render_explain_plan(const Plan& plan, const dir_graph::DirGraph& graph,
                                 const executor::CypherExecutor* ex = nullptr);

// The node end of an Expand row: "()" without a label, "(:A|B)" for alternatives, "(:A:B)" for a label chain.
// Variables are left out, as the row describes the plan, not a binding.
std::string explain_node_text(const NodePattern* node);

}  // namespace tessel::graph::languages::cypher::statement
