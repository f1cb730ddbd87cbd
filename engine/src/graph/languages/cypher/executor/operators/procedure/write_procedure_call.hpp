#pragma once

#include "graph/languages/cypher/executor/operators/write/write_context.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// A CALL of a procedure that changes the graph, run inside the writing statement that holds the graph: once per
// input row, in row order, with the row's arguments, each answered row joined to its input row. The procedure
// writes node properties through the statement's own property write, so the write scope, the schema checks and
// the index upkeep apply to it as to a SET, and the statement's rollback undoes it.
namespace tessel::graph::languages::cypher::write {

// `call`: a kept CALL of a write procedure (`is_write_procedure_call` holds for it).
Outcome<ResultSet> execute_write_procedure_call(const WriteClauseContext& ctx, const CallParts& call, ResultSet input);

}  // namespace tessel::graph::languages::cypher::write
