#pragma once

#include <vector>

#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// SET over every row: properties (with nested paths on node properties), whole maps (`=` replaces the
// entity's own properties, `+=` merges into them) and labels. Items run in written order; a variable that
// holds null in a row makes its items do nothing for that row.
namespace tessel::graph::languages::cypher::write {

Status apply_set_items(const WriteClauseContext& ctx, const std::vector<SetItem>& items, const ResultRow& row);

// The items over one row, then the validity intervals the writes may have moved (MERGE's SET items).
Status run_set_items(const WriteClauseContext& ctx, const std::vector<SetItem>& items, const ResultRow& row);

Outcome<ResultSet> execute_set(const WriteClauseContext& ctx, const SetClause& clause, ResultSet input);

}  // namespace tessel::graph::languages::cypher::write
