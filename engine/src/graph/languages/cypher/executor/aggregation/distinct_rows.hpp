#pragma once

#include <string>
#include <vector>

#include "graph/languages/cypher/executor/result_row.hpp"

namespace tessel::graph::languages::cypher::executor::aggregation {

// DISTINCT over projected rows: a row's key is its values under the columns in column order (a missing
// column reads as Null); each row whose key equals an earlier row's is dropped, the others keep their order.
void drop_duplicate_rows(std::vector<ResultRow>& rows, const std::vector<std::string>& columns);

}  // namespace tessel::graph::languages::cypher::executor::aggregation
