#pragma once

#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher::statement {

// ORDER BY: a stable sort of the rows by the items' keys (a key that fails to evaluate sorts as null).
executor::Outcome<executor::ResultSet> execute_order_by(const executor::CypherExecutor& ex,
                                                        const std::vector<OrderItem>& items,
                                                        executor::ResultSet input);

}  // namespace tessel::graph::languages::cypher::statement
