#pragma once

#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// CREATE: for every row, each pattern is walked left to right. A node element whose variable the row
// already binds reuses that node; every other node element becomes a new node, and every relationship
// element a new relationship between its neighbours, after both are known. Named elements are bound into
// the row for the clauses that follow.
namespace tessel::graph::languages::cypher::write {

// One pattern in one row; MERGE creates what it did not find through the same walk.
Status create_pattern_in_row(const WriteClauseContext& ctx, const CreatePattern& pattern, ResultRow& row);

Outcome<ResultSet> execute_create(const WriteClauseContext& ctx, const CreateClause& clause, ResultSet input);

}  // namespace tessel::graph::languages::cypher::write
