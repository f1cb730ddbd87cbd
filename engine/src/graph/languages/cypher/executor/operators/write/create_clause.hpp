#pragma once

#include <optional>
#include <vector>

#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// CREATE: for every row, each pattern is walked left to right. A node element whose variable the row
// already binds reuses that node; every other node element becomes a new node, and every relationship
// element a new relationship between its neighbours, after both are known. Named elements are bound into
// the row for the clauses that follow.
namespace tessel::graph::languages::cypher::write {

// The variables of one pattern, element by element (none for an element without one), each read on every
// row the pattern is created in at the slot the last row held it in. Borrowed from the pattern, which must
// outlive them. A plain vector: made once per clause run, and read per row without asking where it lives.
using PatternVariables = std::vector<std::optional<executor::expression::LearntName>>;
PatternVariables pattern_variables(const CreatePattern& pattern);

// One pattern in one row, its variables read through `variables` (made from the pattern, or from one with
// the same elements); MERGE creates what it did not find through the same walk.
Status create_pattern_in_row(const WriteClauseContext& ctx, const CreatePattern& pattern,
                             const PatternVariables& variables, ResultRow& row);

Outcome<ResultSet> execute_create(const WriteClauseContext& ctx, const CreateClause& clause, ResultSet input);

}  // namespace tessel::graph::languages::cypher::write
