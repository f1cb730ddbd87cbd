#pragma once

#include <string>
#include <vector>

#include "graph/languages/cypher/executor/aggregation/group_key.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"

namespace tessel::graph::languages::cypher::executor::aggregation {

// A projected row's values under the columns in column order, a missing column read as Null: the key by which
// DISTINCT and the set operations tell rows apart (the whole values, compared with the grouping equality).
GroupKey projected_row_key(const ResultRow& row, const std::vector<std::string>& columns);

// DISTINCT over projected rows: each row whose key equals an earlier row's is dropped, the others keep their
// order.
void drop_duplicate_rows(std::vector<ResultRow>& rows, const std::vector<std::string>& columns);

}  // namespace tessel::graph::languages::cypher::executor::aggregation
