#pragma once

#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// FOREACH: for every row and every element of the row's list, the body's update clauses run over a
// one-row set that binds the loop variable. Nothing the body binds reaches the rows after the clause, which
// are the incoming rows unchanged; a null list skips the row.
namespace tessel::graph::languages::cypher::write {

Outcome<ResultSet> execute_foreach(const WriteClauseContext& ctx, const ForeachClause& clause, ResultSet input);

}  // namespace tessel::graph::languages::cypher::write
